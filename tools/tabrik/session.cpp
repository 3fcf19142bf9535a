// Loading the module, and the words of the host's failures.
#include "session.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <system_error>

#include "diagnosis.h"
#include "encoding.h"
#include "arguments.h"
#include "file_names.h"

namespace tabrik::tool {

namespace {

int exitFor(const Failure& failure) {
  if (failure.status == STATUS_UNRECOGNIZED) return exitNotDelimited;
  if (failure.status == STATUS_MEMORY_FULL) return exitOutOfMemory;
  if (failure.step == EXPORT_REFUSED) return exitInvalidInput;
  return exitFileFailure;
}

// Why the module would not take the file: UTF-16 or UTF-32 text as such, else the host's reading
// of its first bytes, where its quoted fields tell more; and what to do about it, for the file
// as the user named it (shown), except where the file is empty or not text.
std::string whyUnrecognized(const std::string& path, const std::string& shown) {
  std::string start(32000, '\0');
  std::FILE* file = openFile(path, "rb");
  start.resize(file ? std::fread(&start[0], 1, start.size(), file) : 0);
  if (file) std::fclose(file);
  for (const Diagnosis& finding : diagnoseStart(start))
    if (finding.kind == Diagnosis::Kind::utf16 || finding.kind == Diagnosis::Kind::utf32)
      return adviceOf(finding, shown);
  std::string moduleName, problem;
  std::string why = explainUnrecognized(moduleNameOf(path, moduleName, problem) ? moduleName : path);
  const std::string scanned = start.substr(0, start.size() > 4 ? start.size() - 4 : 0);
  if (start.empty() || firstBinaryByte(scanned) != std::string::npos) return why;
  if (scanned.find('\r') != std::string::npos || scanned.find('\n') == std::string::npos)
    return why + "; " + prepareRemedy(shown);
  // Lines that end with LF alone, which line-ends mends too, unless every LF is a quoted field's.
  if (!lineFeedOutsideQuotes(scanned))
    return "lines must end with CR or CR LF, and this file has no line end outside its quoted fields, whose LFs "
           "'tabrik line-ends' keeps as text; " + prepareRemedy(shown);
  return why + "; " + prepareRemedy(shown) + ", or 'tabrik line-ends " + shown + "' rewrites them as CR LF";
}

// The first byte of the file's first lines that is not text in the character set asked, which
// shows as an escaped byte: a file in another set, most often.
std::optional<Diagnosis> notInEncoding(const FileStart& start, const Encoding& encoding) {
  const std::string& sample = start.bytes;
  const bool whole = start.whole;
  std::size_t line = 1;
  for (std::size_t begin = 0; begin < sample.size(); ++line) {
    const std::size_t end = sample.find_first_of("\r\n", begin);
    // The last line, which the sample may cut, only when the sample is the whole file.
    if (end == std::string::npos && !whole) break;
    const std::size_t stop = end == std::string::npos ? sample.size() : end;
    for (char32_t c : encoding.decode(sample.substr(begin, stop - begin)))
      if (isEscapedByte(c)) {
        const std::string byte = hexByte(static_cast<unsigned char>(c - ESCAPED_BYTE_BASE));
        // As JSON writes the escape.
        std::string escape = byte.substr(2);
        for (char& digit : escape) digit = char(std::tolower(static_cast<unsigned char>(digit)));
        return Diagnosis{Diagnosis::Kind::notInEncoding,
                         "the byte " + byte + " at line " + std::to_string(line) + " is not text in " +
                             encoding.name() + ", the encoding asked, and shows as \\udc" +
                             escape + ": the file is in another character set; --encoding NAME reads it "
                             "in its own",
                         true};
      }
    begin = stop + (sample.compare(stop, 2, "\r\n") == 0 ? 2 : 1);
  }
  return std::nullopt;
}

}  // namespace

namespace {

// The words of a Windows error number that a load gives, or that the module passes on as it
// stands, with what to do where there is something to do.
std::string systemErrorText(unsigned long error) {
  const std::string number = "system error " + std::to_string(error);
  switch (error) {
    case 2: return number + ": the file was not found";
    case 3: return number + ": the folder was not found";
    case 5: return number + ": access is denied";
    case 123: return number + ": a name that Windows does not allow (one of \\ / : * ? \" < > | in a name)";
    case 126: return number + ": the library, or one that it needs, was not found";
    case 193: return number + ": it is no library of 32-bit Windows";
    case 206: return number + ": the path is too long; move the file to a shorter path, or shorten its name";
    default: return number;
  }
}

// What to do about a status, said after its number; empty where the words say it all.
std::string remedyOf(int16_t status) {
  switch (status) {
    case STATUS_FILE_LOCKED:
      return "close it in the program that holds it open (a spreadsheet holds the files that it shows), or work on "
             "a copy";
    case 123: return "a name that Windows does not allow (one of \\ / : * ? \" < > | in a name)";
    case 206: return "the path is too long; move the file to a shorter path, or shorten its name";
    default: return std::string();
  }
}

}  // namespace

bool loadHost(Context& context) {
  const std::string& path = context.console.modulePath;
  Result<Host, LoadError> host = path.empty() ? Host::load() : Host::load(path);
  if (!host) {
    const LoadError& error = host.error();
    if (error.errorHandler) {
      context.console.err << "tabrik: cannot load KOLVEX.DLL, the host's error handler, from "
                          << nameFromAnsi(error.path) << ": "
                          << (error.missingEntryPoint.empty() ? systemErrorText(error.osError)
                                                              : "it has no entry point " + error.missingEntryPoint)
                          << "; tabrik needs it beside the program, as it comes with TABRIK.ZOV\n";
      return false;
    }
    context.console.err << "tabrik: cannot load the module " << nameFromAnsi(error.path) << ": "
                        << (error.missingEntryPoint.empty() ? systemErrorText(error.osError)
                                                            : "it has no entry point " + error.missingEntryPoint)
                        << "\n";
    return false;
  }
  context.host.emplace(std::move(host.value()));
  return true;
}

bool StandardInputFile::keep(Console& console) {
  Failure refusal;
  file_ = OutputFile::prepare("-", refusal);
  if (!file_) return reportFailure(console, "standard input", refusal), false;
  std::FILE* copy = openFile(file_->temporaryName(), "wb");
  std::vector<char> buffer(1 << 16);
  bool copied = copy != nullptr;
  while (copied && console.in.read(buffer.data(), std::streamsize(buffer.size())).gcount() > 0)
    copied = std::fwrite(buffer.data(), 1, std::size_t(console.in.gcount()), copy) == std::size_t(console.in.gcount());
  copied = copied && !console.in.bad();
  if (copy) copied = std::fclose(copy) == 0 && copied;
  if (!copied) {
    console.err << "tabrik: standard input: it cannot be kept in a temporary file for the module\n";
    return false;
  }
  name_ = file_->temporaryName();
  return true;
}

// The temporary file goes with the output that was never committed.
StandardInputFile::~StandardInputFile() = default;

bool moduleInput(Console& console, const std::string& path, std::string& moduleName) {
  std::string problem;
  if (moduleNameOf(path, moduleName, problem)) return true;
  console.err << "tabrik: " << path << ": " << problem << "\n";
  return false;
}

std::vector<std::string> findingsAbout(const std::string& path, uint32_t formatCode, const std::string& shown,
                                       const Encoding* encoding) {
  AnsiCodePage ansi;
  ansi.number = GetACP();
  CPINFO info;
  if (GetCPInfo(CP_ACP, &info))
    for (int range = 0; range + 1 < MAX_LEADBYTES && info.LeadByte[range]; range += 2)
      for (int byte = info.LeadByte[range]; byte <= info.LeadByte[range + 1]; ++byte) ansi.leadBytes[std::size_t(byte)] = true;
  std::vector<Diagnosis> found;
  std::string error;
  FileStart start;
  diagnoseFile(path, formatCode == FORMAT_CSV || formatCode == fourCharCode("CSVD"), ansi, found, error, &start);
  if (encoding)
    if (std::optional<Diagnosis> invalid = notInEncoding(start, *encoding)) found.push_back(*invalid);
  std::vector<std::string> messages;
  for (const Diagnosis& finding : found) messages.push_back(adviceOf(finding, shown));
  return messages;
}

std::future<std::vector<std::string>> findingsBeside(const std::string& path, uint32_t formatCode,
                                                     const std::string& shown, const Encoding* encoding) {
#ifndef _WIN32
  // Not a pipe or a device: the tool's reading would take bytes that the module is to read.
  // (std::filesystem, unlike stat of a 32-bit build, also knows files of 2 GiB and more.)
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) {
    try {
      return std::async(std::launch::async, findingsAbout, path, formatCode, shown, encoding);
    } catch (const std::system_error&) {
      // No thread to be had: they are gathered afterwards, as on Windows.
    }
  }
#endif
  return std::async(std::launch::deferred, findingsAbout, path, formatCode, shown, encoding);
}

std::string remedyName(const std::string& path, const std::string& examined) {
  return examined.empty() || examined == path ? path : "FILE";
}

int reportFailure(Console& console, const std::string& path, const Failure& failure, const std::string& examined) {
  console.err << "tabrik: " << path << ": " << (failure.status == 123 || failure.status == 206 ? "system error"
                                                                                             : statusText(failure.status))
              << " (" << failure.status << ")";
  if (const std::string remedy = remedyOf(failure.status); !remedy.empty()) console.err << ": " << remedy;
  if (failure.status == STATUS_UNRECOGNIZED)
    console.err << ": " << whyUnrecognized(examined.empty() ? path : examined, remedyName(path, examined));
  if (!failure.detail.empty()) console.err << ": " << failure.detail;
  // The module wrote a new file beside the output, which is gone again: the output is untouched.
  if (failure.outputIncomplete) console.err << "; the output was not changed";
  console.err << "\n";
  return exitFor(failure);
}

int pickFormat(Context& context, const std::optional<std::string>& named, const std::string& file,
               const std::string& path, uint32_t& picked, const std::string& examined) {
  picked = named ? formatNamed("--format", *named) : 0;
  if (!picked) return exitSuccess;
  Result<uint32_t> read = context.host->formatRead(file, picked);
  if (!read) return reportFailure(context.console, path, read.error(), examined);
  if (read.value() == picked) return exitSuccess;
  context.console.err << "tabrik: " << path << ": the module reads the file as " << formatName(read.value())
                      << ", the format that it recognizes by its content, whatever format the host picks: it takes "
                         "the host's format only for lines of text without delimiters; "
                      << prepareRemedy(remedyName(path, examined)) << "\n";
  return exitMisread;
}

Result<Recognition> recognizedWritten(const Host& host, OutputFile& output, int& added,
                                      std::optional<Failure>& failure) {
  Result<Recognition> recognized = host.recognize(output.moduleName());
  for (added = 0; !recognized && recognized.error().status == STATUS_UNRECOGNIZED && added < 2; ++added) {
    if ((failure = output.append("\r\n"))) break;
    recognized = host.recognize(output.moduleName());
  }
  return recognized;
}

std::string formatName(uint32_t code) {
  std::string name;
  for (int shift = 24; shift >= 0; shift -= 8) name += char(code >> shift & 0xFF);
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

std::string moduleText(const std::string& bytes) {
  return displayText(Encoding::forCodePage(GetACP()).decode(bytes));
}

std::vector<std::string> namesOf(const FieldMap& map) {
  std::vector<std::string> names;
  for (const FieldDefinition& field : map.fields) {
    if (field.number < 1) continue;
    if (names.size() < std::size_t(field.number)) names.resize(std::size_t(field.number));
    names[std::size_t(field.number) - 1] = field.name;
  }
  return names;
}

}  // namespace tabrik::tool
