// KOLVEX.DLL found at run time: a missing library and one that is not the handler are told
// apart, and the library that loads is the one whose list the module's reports reach.
#include <gtest/gtest.h>

#include "tabrik/host.h"
#include "tabrik/kolvex_link.h"
#include "testfiles.h"

namespace tabrik {
namespace {

TEST(KolvexLink, FindsTheHandlerBesideTheProgramOrSaysWhatIsMissing) {
  ScratchFolder folder;
  // Before the real library: a later call tries again after a failure.
  const std::string missing = folder.path("KOLVEX.DLL");
  Result<const KolvexLink*, LoadError> absent = kolvexLink(missing);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().path, missing);
  EXPECT_EQ(absent.error().missingEntryPoint, "");
  EXPECT_NE(absent.error().osError, 0u);
  Result<const KolvexLink*, LoadError> wrong = kolvexLink(defaultModulePath());
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().missingEntryPoint, "ERRORHANDLERKX");

  Result<const KolvexLink*, LoadError> link = kolvexLink();
  ASSERT_TRUE(link) << link.error().path << ": " << link.error().osError;
  EXPECT_EQ(kolvexLink().value(), link.value());
  // The module's report of a missing file arrives in the list that the link reads.
  Result<Host, LoadError> host = Host::load();
  ASSERT_TRUE(host);
  link.value()->clearReports();
  EXPECT_FALSE(host->recognize(folder.path("missing.csv")));
  ASSERT_EQ(link.value()->reportCount(), 1u);
  EXPECT_EQ(link.value()->reportAt(0)->code, -43);
  link.value()->clearReports();
  EXPECT_EQ(link.value()->reportCount(), 0u);
}

}  // namespace
}  // namespace tabrik
