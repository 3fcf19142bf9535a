// KOLVEX.DLL found at run time: the library that loads is the one whose list the module's reports
// reach. (A program without it is tried as a program: a process loads the library only once.)
#include <gtest/gtest.h>

#include "tabrik/host.h"
#include "tabrik/kolvex_link.h"
#include "testfiles.h"

namespace tabrik {
namespace {

TEST(KolvexLink, TheModulesReportsReachTheListOfTheLibraryFound) {
  ScratchFolder folder;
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
