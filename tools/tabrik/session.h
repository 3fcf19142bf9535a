// What every command works with: the console, the host over the loaded module, and the
// messages and exit codes of the host's failures.
#pragma once
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli.h"
#include "output_file.h"
#include "tabrik/host.h"

namespace tabrik::tool {

struct Context {
  Console& console;
  std::optional<Host> host;
};

// Loads the module into context.host, or says why it cannot be loaded.
bool loadHost(Context& context);

// "tabrik: PATH: words (status)", the reason of a 405 as far as the host can tell, and for an
// export that had begun to write, that its output was not changed all the same. Gives the exit
// code.
// examined: the file that the module read, where it is not the one named path (standard input).
int reportFailure(Console& console, const std::string& path, const Failure& failure,
                  const std::string& examined = std::string());

// The name of the file in a remedy: path, or FILE for standard input, which is examined in a
// copy (prepare reads a file).
std::string remedyName(const std::string& path, const std::string& examined);

// Standard input kept in a temporary file for the module, which reads only files: named by
// name() until the end of the object. False, said on the console, when it cannot be kept.
class StandardInputFile {
 public:
  bool keep(Console& console);
  ~StandardInputFile();
  const std::string& name() const { return name_; }

 private:
  std::unique_ptr<OutputFile> file_;
  std::string name_;
};

// The name by which the module opens the input that the user named (on Windows the exact ANSI
// name or the short one), or false when there is none, said on the console.
bool moduleInput(Console& console, const std::string& path, std::string& moduleName);

class Encoding;

// What is wrong with a file that the module read in the format given, as diagnosis.h finds it,
// and with encoding the first byte that is not text in it; each message with its remedy, for
// the file as the user named it (shown).
std::vector<std::string> findingsAbout(const std::string& path, uint32_t formatCode, const std::string& shown,
                                       const Encoding* encoding = nullptr);

// findingsAbout gathered on a thread of its own while the module reads the file, where the
// platform lets the tool read a file that the module holds: a regular file on Linux. On Windows
// the module opens its input without sharing, so they are gathered by get(), once it is closed.
std::future<std::vector<std::string>> findingsBeside(const std::string& path, uint32_t formatCode,
                                                     const std::string& shown, const Encoding* encoding = nullptr);

// The format that --format names for reading the file that the module opens as file (0 without
// it, for the one recognized), as a host that lets its user pick the format gives it to the
// module. The module takes it only for lines of text without delimiters: for any other file that
// it would read in another format, says so for path and gives exitMisread; the failure's exit
// code where the file cannot be read; else exitSuccess. examined: as for reportFailure.
int pickFormat(Context& context, const std::optional<std::string>& named, const std::string& file,
               const std::string& path, uint32_t& picked, const std::string& examined = std::string());

// A four-character code without its trailing spaces: "CSV".
std::string formatName(uint32_t code);

// The module's recognition of a file just written. Recognition reads no line whose CR lies among
// the last four bytes of a file: a short output gets empty lines after its last record (at most
// two, counted in added), which the module passes over when it reads, until recognition finds
// a format. A failure to add them goes to failure.
Result<Recognition> recognizedWritten(const Host& host, OutputFile& output, int& added,
                                      std::optional<Failure>& failure);

// The module's own texts, in the ANSI code page of the process, as display text.
std::string moduleText(const std::string& bytes);

// The field names by number, from 1 up to the highest number; a number without a name is "".
std::vector<std::string> namesOf(const FieldMap& map);

}  // namespace tabrik::tool
