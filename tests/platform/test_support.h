// Helpers for the stand-in's tests: a scratch folder removed afterwards, and
// a guard that puts the locale variables back as they were.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace standin_test {

// Owns one scratch directory, from mkdtemp in the constructor to the removal of the whole tree in
// the destructor. Copying is deleted because a second owner would remove the tree while the first
// still used it.
class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. mkdtemp needs the six X at the end and
        // overwrites them in place, so the pattern has to be a writable string and holds the real
        // path afterwards.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/standin-XXXXXX";
        if (!::mkdtemp(&pattern[0])) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // FTW_DEPTH visits the contents before their directory, so each directory is already empty
    // when remove reaches it. FTW_PHYS does not follow symbolic links, so a link is removed and
    // its target is left alone.
    ~TempFolder() {
        ::nftw(path_.c_str(), [](const char* entry, const struct stat*, int, struct FTW*) { return ::remove(entry); },
               16, FTW_DEPTH | FTW_PHYS);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void writeWholeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string, so use pathExists to tell a missing file
// from an empty one.
inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// lstat looks at the entry itself, so a dangling symbolic link counts as existing.
inline bool pathExists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// Sets the three variables that choose the code page, and restores them.
class LocaleEnvironment {
public:
    // The values are copied because a later setenv may invalidate the pointers from getenv. A
    // variable that was unset stays nullopt, so the destructor unsets it instead of leaving it
    // empty.
    LocaleEnvironment() {
        for (int index = 0; index < 3; ++index) {
            const char* value = std::getenv(names[index]);
            if (value) saved_[index] = value;
        }
    }
    ~LocaleEnvironment() {
        for (int index = 0; index < 3; ++index) assign(names[index], saved_[index]);
    }
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

    // A null value unsets the variable.
    void set(const char* all, const char* ctype, const char* lang) {
        assign("LC_ALL", all ? std::optional<std::string>(all) : std::nullopt);
        assign("LC_CTYPE", ctype ? std::optional<std::string>(ctype) : std::nullopt);
        assign("LANG", lang ? std::optional<std::string>(lang) : std::nullopt);
    }
    void setAll(const char* all) { set(all, nullptr, nullptr); }

private:
    static void assign(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    static constexpr const char* names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::optional<std::string> saved_[3];
};

}  // namespace standin_test
