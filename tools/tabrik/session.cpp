// Loading the module, and the words of the host's failures.
#include "session.h"

#include <windows.h>

#include <ostream>

#include "encoding.h"

namespace tabrik::tool {

namespace {

int exitFor(const Failure& failure) {
  if (failure.status == STATUS_UNRECOGNIZED) return exitNotDelimited;
  if (failure.status == STATUS_MEMORY_FULL) return exitOutOfMemory;
  if (failure.step == EXPORT_REFUSED) return exitInvalidInput;
  return exitFileFailure;
}

}  // namespace

bool loadHost(Context& context) {
  const std::string& path = context.console.modulePath;
  Result<Host, LoadError> host = path.empty() ? Host::load() : Host::load(path);
  if (!host) {
    const LoadError& error = host.error();
    if (error.errorHandler) {
      context.console.err << "tabrik: cannot load KOLVEX.DLL, the host's error handler, from " << error.path << ": "
                          << (error.missingEntryPoint.empty()
                                  ? "system error " + std::to_string(error.osError)
                                  : "it has no entry point " + error.missingEntryPoint)
                          << "; tabrik needs it beside the program, as it comes with TABRIK.ZOV\n";
      return false;
    }
    context.console.err << "tabrik: cannot load the module " << error.path << ": "
                        << (error.missingEntryPoint.empty() ? "system error " + std::to_string(error.osError)
                                                            : "it has no entry point " + error.missingEntryPoint)
                        << "\n";
    return false;
  }
  context.host.emplace(std::move(host.value()));
  return true;
}

int reportFailure(Console& console, const std::string& path, const Failure& failure) {
  console.err << "tabrik: " << path << ": " << statusText(failure.status) << " (" << failure.status << ")";
  if (failure.status == STATUS_UNRECOGNIZED) console.err << ": " << explainUnrecognized(path);
  if (!failure.detail.empty()) console.err << ": " << failure.detail;
  if (failure.outputIncomplete) console.err << "; the output file is incomplete";
  console.err << "\n";
  return exitFor(failure);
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
