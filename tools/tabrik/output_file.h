// An output file that replaces its target only once it is whole. Part of the tool; calls the
// platform, file_calls, file_names and write_back. The module writes a new file beside the target under a
// plain name; once the module has written and closed it with success, the new file is put in
// place of the target: a symbolic link is followed and its target replaced, the replaced file's
// permissions are kept. Until then the target is untouched, and an output that is given up is
// removed. The name "-" writes to standard output through a temporary file, since the module
// writes only files.
#pragma once
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "tabrik/result.h"
#include "write_back.h"

namespace tabrik::tool {

class OutputFile {
 public:
  // The output that the user named, with its new file made, or the refusal, in the module's
  // statuses with the reason in words: an output that is neither a regular file nor missing
  // (a folder, a device, a FIFO), a folder that does not exist or takes no new file, a file
  // that is read-only or in use, a name that the module cannot be given.
  static std::unique_ptr<OutputFile> prepare(const std::string& named, Failure& refusal);

  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The new file, by the name that the module is to be given, and by the tool's own.
  const std::string& moduleName() const { return moduleName_; }
  const std::string& temporaryName() const { return temporary_; }
  // The file that the output replaces or makes, links followed; empty for standard output.
  const std::string& target() const { return target_; }
  bool toStandardOutput() const { return target_.empty(); }

  // Once the module has made the new file and holds it open: its write-back to the disk begins
  // while the module goes on writing it (write_back.h), so that the flush before the rename in
  // commit has little left. Nothing for standard output, whose new file is only read back.
  void writeBackEarly();

  // Adds bytes at the end of the new file, once the module has closed it; nullopt on success.
  std::optional<Failure> append(const std::string& bytes);

  // Puts the new file in place of the target, or copies it to standardOutput; nullopt on
  // success. The new file is gone afterwards either way.
  std::optional<Failure> commit(std::ostream& standardOutput);

 private:
  struct Replaced;  // what is kept of the file that the output replaces
  OutputFile() = default;
  // The platform's part of commit for a file target: the replaced file's permissions, the new
  // file on the disk, then in the target's place.
  std::optional<Failure> replaceTarget();

  std::string target_;
  std::string temporary_;   // the new file, by the tool's name for it
  std::string moduleName_;  // the same, by the module's
  std::unique_ptr<Replaced> replaced_;
  std::unique_ptr<WriteBack> writeBack_;
  bool done_ = false;
};

// What a command says when standard output takes no more: "standard output could not be
// written", in the module's statuses.
Failure standardOutputFailure();

// The module's status for an errno of the C library's file calls.
int16_t statusOfCError(int error);

}  // namespace tabrik::tool
