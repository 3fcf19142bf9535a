// Lines given in one order and written out in the other, through a temporary file: the records
// of --previous come out from the last to the first after one reading of the input, whatever
// its size, with only a block and the line being cut in memory. Part of the tool; calls the C
// library's files and file_names.
#pragma once
#include <cstdio>
#include <iosfwd>
#include <string>

namespace tabrik::tool {

class BackwardLines {
 public:
  BackwardLines();
  ~BackwardLines();
  BackwardLines(const BackwardLines&) = delete;
  BackwardLines& operator=(const BackwardLines&) = delete;

  // False when no temporary file could be made, or a write or read failed.
  bool good() const { return good_; }
  // Whole lines, each ending with LF.
  void add(const std::string& lines);
  // Every line added, the last first; false when the file failed or out did.
  bool writeBackwards(std::ostream& out);

 private:
  std::FILE* file_ = nullptr;
  bool good_ = false;
};

}  // namespace tabrik::tool
