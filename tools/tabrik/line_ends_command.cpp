// line-ends: a file whose lines end with LF alone, as most programs outside Windows write them,
// rewritten with CR LF line ends, which the module needs; in place or into a new file.
#include <ostream>

#include "arguments.h"
#include "line_ends.h"
#include "session.h"
#include "tabrik/records.h"

namespace tabrik::tool {

int runLineEnds(Context& context, const Arguments& arguments) {
  const std::string& from = arguments.positional[0];
  const std::string to = arguments.positional.size() > 1 ? arguments.positional[1] : std::string();
  const bool comma = formatNamed("--format", arguments.value("--format", "csv")) == FORMAT_CSV;
  Console& console = context.console;
  std::uint64_t changed = 0;
  std::optional<Failure> failure = rewriteLineEndsOf(from, to, comma, changed, console.out);
  if (failure) return reportFailure(console, failure->step == "input" || to.empty() ? from : to, *failure);
  // The count goes where the records do not.
  std::ostream& report = to == "-" ? console.err : console.out;
  report << (to.empty() || to == "-" ? from : to) << ": " << changed << (changed == 1 ? " line end" : " line ends")
         << " changed from LF to CR LF\n";
  return exitSuccess;
}

}  // namespace tabrik::tool
