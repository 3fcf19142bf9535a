// Benchmark: the runs that happen in other programs, started as child processes on the same files:
// the rust-csv peer (64-bit) and the Windows runner under Wine. Linux only.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "generated_data.h"
#include "measure.h"

// Runs a program to its end and gives back what it printed; a failure to start it, or an exit
// status other than 0, ends the benchmark.
std::string runProgram(const std::vector<std::string>& arguments);

// The rust-csv peer reading path ByteRecord by ByteRecord, adding up the lengths as a host's
// field callback does.
Run rustRead(const std::string& program, const std::string& path, char delimiter);

// The rust-csv peer writing the records of input, which it holds in memory first, to a new
// output, every field quoted, CR LF line ends. lengthSum counts every field's length plus 1.
Run rustWrite(const std::string& program, const std::string& input, const std::string& output, char delimiter);

// The Windows build's module rows, run by the Windows runner under Wine on the same input, each
// the best of repeat rounds from firstRound on (whose stack depths they take); the runner's export
// goes to output. Keyed by the runner's names: import, field-map, go-to, last, export.
std::map<std::string, Run> windowsRuns(const std::string& runner, Shape shape, uint64_t fileBytes, int repeat,
                                       int firstRound, const std::string& input, const std::string& output,
                                       const char* format);

// What `wine --version` says.
std::string wineVersion();
