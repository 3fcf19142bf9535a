// Test support: scratch folders and files, made and read through the standard library so that
// the code under test is the only user of the Win32 file calls.
#pragma once
#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The path of a file in the folder (nothing is created).
  std::string path(const std::string& name) const;
  // Writes the bytes to a file in the folder and gives its path.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::string root_;
};

std::string readBytes(const std::string& path);
bool fileExists(const std::string& path);
