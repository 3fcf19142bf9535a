// Results of the reference host: a value, or the failure that stopped the operation, carrying
// the module's status and the error reports that KOLVEX.DLL received while the failing call ran.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tabrik {

// A copy of one report that the module sent to ERRORHANDLERKX.
struct Report {
  int32_t code = 0;
  int32_t kind = 0;
  uint32_t osError = 0;
  std::string fileName;  // empty when the report named no file
  std::string sourceModule;
  int32_t sourceLine = 0;
};

struct Failure {
  std::string step;               // the entry point (such as "OPENFILEZOV") or host step that failed
  int16_t status = 0;             // the module's status; failures of the host use the same codes
  std::vector<Report> reports;
  std::string detail;             // what the host itself found wrong, when the module was not asked
  bool outputIncomplete = false;  // an export failed after it had begun writing its output file
};

// The words for a status, such as "file not found" for -43.
std::string statusText(int16_t status);

template <typename T, typename E = Failure>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

// The result of an operation that gives nothing back but its success.
using Completion = Result<std::monostate>;

}  // namespace tabrik
