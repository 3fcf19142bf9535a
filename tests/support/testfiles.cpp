/*
 * Makes scratch folders with names of their own, writes and reads whole files in binary mode so
 * that line ends stay as given, and clears the folders away when their objects end.
 */
#include "testfiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  static std::atomic<unsigned> counter{0};
  std::random_device entropy;
  // The random number keeps test processes apart and the counter keeps the folders of one process
  // apart, so tests can run side by side.
  fs::path base = fs::temp_directory_path() /
                  ("tabrik-test-" + std::to_string(entropy()) + "-" + std::to_string(counter++));
  fs::create_directories(base);
  root_ = base.string();
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // Read-only files made by a test must not keep the folder alive.
  for (auto& entry : fs::recursive_directory_iterator(root_, ignored))
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root_, ignored);
}

std::string ScratchFolder::path(const std::string& name) const { return (fs::path(root_) / name).string(); }

std::string ScratchFolder::write(const std::string& name, const std::string& bytes) const {
  std::string target = path(name);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  EXPECT_TRUE(out.good()) << "could not write " << target;
  return target;
}

std::string readBytes(const std::string& path) {
  // A file that cannot be opened gives an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) { return fs::exists(path); }
