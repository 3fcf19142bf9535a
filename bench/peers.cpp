// Benchmark: child processes for the rust-csv peer and the Windows runner, and what they print.
#include "peers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace {

// Every delimiter but the comma becomes "tab", so the rust-csv peer is only ever told one of these
// two words.
const char* delimiterName(char delimiter) { return delimiter == ',' ? "comma" : "tab"; }

// One line of a peer: seconds, sum and records.
Run parseRun(const std::string& line, const std::string& what) {
  Run run;
  unsigned long long sum = 0, records = 0;
  // All three numbers must be there: "0.5 900 10" gives 0.5 seconds, lengthSum 900 and 10 records.
  // The counts are read into unsigned long long because that is the type %llu fills.
  if (std::sscanf(line.c_str(), "%lf %llu %llu", &run.seconds, &sum, &records) != 3) {
    fail("%s printed \"%s\"", what.c_str(), line.c_str());
  }
  run.tally.lengthSum = sum;
  run.tally.records = records;
  return run;
}

// Wine names a Linux path through its drive Z:, the root of the file system.
std::string windowsPath(const std::string& path) {
  // /tmp/a.csv becomes Z:\tmp\a.csv. The path has to be absolute, since without a leading slash
  // the result would depend on the current directory of drive Z:.
  std::string converted = "Z:" + path;
  for (char& c : converted) c = c == '/' ? '\\' : c;
  return converted;
}

std::string trimmed(const std::string& text) {
  const size_t end = text.find_last_not_of("\r\n ");
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace

std::string runProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // The pointers borrow the strings of arguments, which outlive the call; execvp takes them as
  // char* but does not change them.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int output[2];
  if (pipe(output) != 0) fail("pipe failed");
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) fail("fork failed");
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit leaves the stdio buffers and exit handlers copied from
    // the parent alone, and 127 fails the status check below.
    _exit(127);
  }
  // While the parent held this end open, read would never report the end of the output and the
  // loop below would hang.
  close(output[1]);
  std::string printed;
  char buffer[4096];
  // The pipe is emptied before waitpid: a child blocked on a full pipe would never end.
  for (ssize_t count; (count = read(output[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, size_t(count));
  close(output[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child) fail("waitpid failed");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail("%s %s ended with status %d", arguments[0].c_str(), arguments.size() > 1 ? arguments[1].c_str() : "",
         WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return printed;
}

Run rustRead(const std::string& program, const std::string& path, char delimiter) {
  return parseRun(runProgram({program, "read", path, delimiterName(delimiter)}), "rust-csv read");
}

Run rustWrite(const std::string& program, const std::string& input, const std::string& output, char delimiter) {
  return parseRun(runProgram({program, "write", input, output, delimiterName(delimiter)}), "rust-csv write");
}

std::map<std::string, Run> windowsRuns(const std::string& runner, Shape shape, uint64_t fileBytes, int repeat,
                                       int firstRound, const std::string& input, const std::string& output,
                                       const char* format) {
  const std::string printed =
      runProgram({"wine", runner, shape == Shape::Short ? "short" : "longer", std::to_string(fileBytes),
                  std::to_string(repeat), std::to_string(firstRound), windowsPath(input), windowsPath(output), format});
  std::map<std::string, Run> runs;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    // "import 0.5 900 10" is split at its first space into the key import and the numbers for
    // parseRun.
    const size_t space = line.find(' ');
    if (space == std::string::npos) fail("the Windows runner printed \"%s\"", trimmed(line).c_str());
    // getline takes off only the LF, so trimmed removes a CR left before it. A name printed twice
    // keeps its last run.
    runs[line.substr(0, space)] = parseRun(trimmed(line.substr(space + 1)), "the Windows runner");
  }
  for (const char* name : {"import", "field-map", "go-to", "last", "export"}) {
    if (!runs.count(name)) fail("the Windows runner gave no %s run", name);
  }
  return runs;
}

std::string wineVersion() { return trimmed(runProgram({"wine", "--version"})); }
