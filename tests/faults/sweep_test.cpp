// Fault sweeps of the built module, by countdown through the fault control: on Linux the Win32
// stand-in's, on Windows the module's own import table pointed at wrappers. A typical import
// and a typical export of a small file (also one written continuously, which abortZOV closes) run
// once without faults; then, for N = 1, 2, ... until no fault fires, they run again with the Nth
// allocation, or the Nth file operation, failing with a fitting Win32 error, once or from then on.
// Each faulted run is ended by the host in each of its ways, and is followed by a clean run that
// must give what the first one gave.
//
// What every faulted run must show: the entry call during which the fault fired returns the
// translated status, after exactly one report of the right kind, code, OS number and path; what
// was delivered before is a prefix of the clean run's; the host's records are as they should be;
// the instance can be ended; no block and no file handle is left behind. A run in which every
// call succeeds despite the fault must be indistinguishable from the clean run: above all, an
// export that lost bytes is never reported as written in full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "boundary/hostrecords.h"
#include "entryhost.h"
#include "faultcontrol.h"
#include "portability/status.h"
#include "testfiles.h"

namespace {

using entryhost::DeliveredField;
using entryhost::Definition;
using entryhost::Report;
using entryhost::Session;
using faults::CallKind;
using faults::FileOperation;

const char* operationName(FileOperation operation) {
  switch (operation) {
    case FileOperation::CreateFile: return "CreateFileA";
    case FileOperation::ReadFile: return "ReadFile";
    case FileOperation::WriteFile: return "WriteFile";
    case FileOperation::SetFilePointer: return "SetFilePointer";
    case FileOperation::CloseHandle: return "CloseHandle";
    case FileOperation::DeleteFile: return "DeleteFileA";
  }
  return "?";
}

// The Win32 error with which a call of each kind is made to fail, and the status that the host
// must get for it.
struct Injection {
  DWORD error;
  int16_t status;
};

Injection injectionFor(CallKind kind, FileOperation operation) {
  if (kind == CallKind::Allocation) return {8, -108};  // ERROR_NOT_ENOUGH_MEMORY, memFullErr
  switch (operation) {
    case FileOperation::CreateFile: return {32, -45};      // ERROR_SHARING_VIOLATION, fLckdErr
    case FileOperation::ReadFile: return {30, -36};        // ERROR_READ_FAULT, ioErr
    case FileOperation::WriteFile: return {112, -34};      // ERROR_DISK_FULL, dskFulErr
    case FileOperation::SetFilePointer: return {25, 25};   // ERROR_SEEK: no classic code, passed on as is
    case FileOperation::CloseHandle: return {29, -36};     // ERROR_WRITE_FAULT, ioErr
    case FileOperation::DeleteFile: return {5, -54};       // ERROR_ACCESS_DENIED, permErr
  }
  return {0, 0};
}

// The status of a close of a FileRef that never opened, which ending an instance after a failed
// open may meet.
constexpr int16_t STATUS_UNOPENED_CLOSE = 6;

// Every file operation that the module made while the trace lives, and the handles still open.
class FileTrace {
 public:
  FileTrace() { faults::setFileObserver(observe, this); }
  ~FileTrace() { faults::setFileObserver(nullptr, nullptr); }
  FileTrace(const FileTrace&) = delete;
  FileTrace& operator=(const FileTrace&) = delete;

  std::vector<FileOperation> operations;
  std::set<HANDLE> open;
  // The open handles whose close was tried and refused.
  std::set<HANDLE> closeRefused;

 private:
  static void observe(const faults::FileEvent& event, void* context) {
    FileTrace& trace = *static_cast<FileTrace*>(context);
    trace.operations.push_back(event.operation);
    if (event.operation == FileOperation::CreateFile && event.success) trace.open.insert(event.handle);
    if (event.operation == FileOperation::CloseHandle && trace.open.count(event.handle)) {
      if (event.success) {
        trace.open.erase(event.handle);
        trace.closeRefused.erase(event.handle);
      } else {
        trace.closeRefused.insert(event.handle);
      }
    }
  }
};

// The file's bytes; nothing while the module holds it open without sharing, which on Windows keeps
// every other open out. A file that does not exist reads as empty.
std::optional<std::string> bytesIfReadable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return fileExists(path) ? std::nullopt : std::optional<std::string>(std::string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t sizeOf(const std::optional<std::string>& bytes) { return bytes ? bytes->size() : 0; }

// One entry call as the host saw it.
struct Call {
  std::string name;
  int16_t status = 0;
  std::size_t reportsAfter = 0;
  bool firedAfter = false;
  void* slotAfter = nullptr;
  bool fileDescChanged = false;
  int progress = -1;  // getRecordZOV: the request's progress afterwards
};

// What a run of a sequence gave the host.
struct Outcome {
  std::vector<Call> calls;
  std::vector<DeliveredField> fields;
  std::vector<Definition> definitions;
  std::vector<uint16_t> progress;  // after each getRecordZOV
  std::optional<std::string> bytes;  // the file afterwards
};

// Makes the entry calls of one sequence and records them. A status that a call is not meant to
// end with stops the sequence, as it stops a host.
class Recorder {
 public:
  explicit Recorder(Session& session) : session_(session) {}

  bool step(const char* name, const std::function<int16_t()>& call, bool endOfFileEnds = false) {
    tabrik::FileDesc before = session_.fileDesc();
    std::size_t progressBefore = session_.progress.size();
    Call made;
    made.name = name;
    made.status = call();
    made.reportsAfter = kolvexReportCount();
    made.firedAfter = faults::faultFired();
    made.slotAfter = session_.context().pluginSlot;
    made.fileDescChanged = std::memcmp(&before, &session_.fileDesc(), sizeof before) != 0;
    if (session_.progress.size() > progressBefore) made.progress = session_.progress.back();
    calls_.push_back(made);
    return made.status == STATUS_OK || (endOfFileEnds && made.status == STATUS_END_OF_FILE);
  }
  int16_t lastStatus() const { return calls_.back().status; }

  Outcome outcome() const {
    Outcome done;
    done.calls = calls_;
    done.fields = session_.fields;
    done.definitions = session_.definitions;
    done.progress = session_.progress;
    done.bytes = bytesIfReadable(session_.path());
    return done;
  }

 private:
  Session& session_;
  std::vector<Call> calls_;
};

std::string callList(const Outcome& outcome) {
  std::ostringstream list;
  for (const Call& call : outcome.calls) list << " " << call.name << "=" << call.status;
  return list.str();
}

template <typename Item>
bool isPrefix(const std::vector<Item>& prefix, const std::vector<Item>& whole) {
  return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

bool isPrefix(const std::string& prefix, const std::string& whole) { return whole.compare(0, prefix.size(), prefix) == 0; }

// A typical import or export, with the file it works on.
class Scenario {
 public:
  Scenario(const ScratchFolder& folder, std::string name)
      : folder_(folder), name_(std::move(name)), path_(folder.path(name_)) {}
  virtual ~Scenario() = default;
  const std::string& path() const { return path_; }
  // Lays the file out as it is before the host starts.
  void prepare() const { folder_.write(name_, before()); }
  virtual void run(Session& session, Recorder& recorder) const = 0;
  virtual uint32_t formatCode() const = 0;
  // The file as it may be left by a run that failed.
  virtual bool acceptableAfterFailure(const std::string& bytes, const std::string& clean) const = 0;

 protected:
  virtual std::string before() const = 0;

 private:
  const ScratchFolder& folder_;
  std::string name_;
  std::string path_;
};

// Comma-separated, a header line, more than one 32000-byte window, and one quoted field longer
// than the field-text buffer, with a doubled quotation mark and a line end inside, so that the
// sweep meets refills, the read-back of the look-ahead and the growth of the buffer.
std::string importBytes() {
  std::string text = "Name,City,Note\r\n";
  for (int row = 1; row <= 400; ++row) {
    text += "name" + std::to_string(row) + ",city " + std::to_string(row % 17) + ",";
    if (row == 150) text += "\"" + std::string(33000, 'x') + "\"\"quoted\"\"\r\nline\"";
    else text += "note " + std::string(std::size_t(row % 40), 'n');
    text += "\r\n";
  }
  return text;
}

class ImportScenario : public Scenario {
 public:
  using Scenario::Scenario;
  uint32_t formatCode() const override { return 0; }
  void run(Session& session, Recorder& recorder) const override {
    if (!recorder.step("recognizeFileZOV", [&] { return session.recognize(); })) return;
    if (!recorder.step("initializeZOV", [&] { return session.initialize(DIRECTION_READ); })) return;
    if (!recorder.step("openFileForMapZOV", [&] { return session.openForMap(); })) return;
    if (!recorder.step("getMapInfoZOV", [&] { return session.getMapInfo(true); })) return;
    if (!recorder.step("closeFileZOV", [&] { return session.close(); })) return;
    if (!recorder.step("openFileZOV", [&] { return session.open(); })) return;
    if (!recorder.step("getRecordZOV first", [&] { return session.getRecordMarked(MODE_FIRST); }, true)) return;
    // Bounded, so that a reader that never ends fails the test instead of hanging it.
    for (int calls = 0; recorder.lastStatus() == STATUS_OK; ++calls) {
      if (calls > 1000) {
        ADD_FAILURE() << "getRecordZOV never answers 501";
        return;
      }
      if (!recorder.step("getRecordZOV next", [&] { return session.getRecordMarked(MODE_NEXT); }, true)) return;
    }
    if (!recorder.step("closeFileZOV", [&] { return session.close(); })) return;
    recorder.step("terminateZOV", [&] { return session.terminate(); });
  }
  // Reading never changes the file.
  bool acceptableAfterFailure(const std::string& bytes, const std::string&) const override { return bytes == input_; }

 protected:
  std::string before() const override { return input_; }

 private:
  std::string input_ = importBytes();
};

// About 70 KB of records: two full output blocks are written while records are put, and the rest
// when the file is closed. The file exists beforehand, so the export deletes it first. Continuous,
// closeFileZOV leaves the file open and abortZOV is what writes the rest, closes and ends.
class ExportScenario : public Scenario {
 public:
  ExportScenario(const ScratchFolder& folder, std::string name, bool continuous)
      : Scenario(folder, std::move(name)), continuous_(continuous) {
    for (int row = 1; row <= 700; ++row)
      records_.push_back({"id" + std::to_string(row), "say \"" + std::to_string(row * 7) + "\"",
                          std::string(std::size_t(60 + row % 20), char('a' + row % 26))});
  }
  uint32_t formatCode() const override { return FORMAT_CSV; }
  void run(Session& session, Recorder& recorder) const override {
    const uint16_t option = continuous_ ? OPTION_CONTINUOUS : 0;
    if (!recorder.step("initializeZOV", [&] { return session.initialize(DIRECTION_WRITE, option); })) return;
    if (!recorder.step("openFileZOV", [&] { return session.open(); })) return;
    if (!recorder.step("putMapInfoZOV", [&] { return session.putMapInfo(true, {"Id", "Quote", "Filler"}); })) return;
    for (const auto& record : records_)
      if (!recorder.step("putRecordZOV", [&] { return session.putRecord(record); })) return;
    if (!recorder.step("closeFileZOV", [&] { return session.close(); })) return;
    if (continuous_)
      recorder.step("abortZOV", [&] { return session.abort(); });
    else
      recorder.step("terminateZOV", [&] { return session.terminate(); });
  }
  // The old file, if the failure came before it was deleted; else a beginning of what the clean
  // run wrote: nothing out of order, nothing twice, nothing made up.
  bool acceptableAfterFailure(const std::string& bytes, const std::string& clean) const override {
    return bytes == OLD_CONTENT || isPrefix(bytes, clean);
  }

 protected:
  std::string before() const override { return OLD_CONTENT; }

 private:
  static constexpr const char* OLD_CONTENT = "the old file\r\n";
  bool continuous_;
  std::vector<std::vector<std::string>> records_;
};

enum class Ending { CloseThenTerminate, Abort, Terminate };
const Ending endings[] = {Ending::CloseThenTerminate, Ending::Abort, Ending::Terminate};

const char* endingName(Ending ending) {
  switch (ending) {
    case Ending::CloseThenTerminate: return "closeFileZOV+terminateZOV";
    case Ending::Abort: return "abortZOV";
    case Ending::Terminate: return "terminateZOV";
  }
  return "?";
}

struct SweepCase {
  const char* scenario;  // "import", "export" or "continuous_export"
  CallKind kind;
  bool persistent;
};

std::string caseName(const ::testing::TestParamInfo<SweepCase>& info) {
  return std::string(info.param.scenario) + (info.param.kind == CallKind::Allocation ? "_allocations" : "_file_operations") +
         (info.param.persistent ? "_from_then_on" : "_once");
}

class FaultSweep : public ::testing::TestWithParam<SweepCase> {
 protected:
  void SetUp() override {
    ASSERT_NE(LoadLibraryA("KOLVEX.DLL"), nullptr) << "KOLVEX.DLL must lie beside the program";
    std::string problem;
    ASSERT_TRUE(faults::attach(entryhost::module(), problem)) << "no control of the module's calls: " << problem;
    faults::clearFaults();
    const std::string scenario = GetParam().scenario;
    if (scenario == "import")
      scenario_ = std::make_unique<ImportScenario>(folder_, "people.csv");
    else
      scenario_ = std::make_unique<ExportScenario>(folder_, "export.csv", scenario == "continuous_export");
    trace_ = std::make_unique<FileTrace>();
    baselineBlocks_ = faults::liveBlocks();
    baselineFiles_ = faults::openFiles();
  }
  void TearDown() override {
    faults::clearFaults();
    trace_.reset();
  }

  Outcome perform(Session& session) {
    scenario_->prepare();
    Recorder recorder(session);
    scenario_->run(session, recorder);
    return recorder.outcome();
  }

  // The run without faults, which every other run is measured by.
  void runClean() {
    entryhost::clearReports();
    trace_->operations.clear();
    faults::resetCounts();
    Session session(scenario_->path(), scenario_->formatCode());
    clean_ = perform(session);
    allocations_ = faults::callCount(CallKind::Allocation);
    fileOperations_ = faults::callCount(CallKind::FileOperation);
    cleanOperations_ = trace_->operations;
    ASSERT_EQ(cleanOperations_.size(), fileOperations_);
    ASSERT_EQ(kolvexReportCount(), 0u);
    ASSERT_TRUE(clean_.bytes.has_value()) << "the file cannot be read after the clean run";
    for (std::size_t index = 0; index + 1 < clean_.calls.size(); ++index)
      ASSERT_TRUE(clean_.calls[index].status == STATUS_OK || clean_.calls[index].status == STATUS_END_OF_FILE)
          << clean_.calls[index].name;
    ASSERT_EQ(clean_.calls.back().status, STATUS_OK);
    ASSERT_EQ(clean_.calls.back().slotAfter, nullptr);
    ASSERT_EQ(faults::liveBlocks(), baselineBlocks_);
    ASSERT_EQ(faults::openFiles(), baselineFiles_);
  }

  // A faulted run whose calls all gave what the clean run's gave: only allowed if nothing differs.
  void expectLikeClean(const Outcome& outcome, const char* what) {
    EXPECT_EQ(callList(outcome), callList(clean_)) << what;
    EXPECT_TRUE(outcome.fields == clean_.fields) << what << ": the records differ from the clean run's";
    EXPECT_TRUE(outcome.definitions == clean_.definitions) << what << ": the field map differs";
    EXPECT_TRUE(outcome.progress == clean_.progress) << what << ": the progress that the host saw differs";
    EXPECT_TRUE(outcome.bytes == clean_.bytes) << what << ": the file differs from the clean run's ("
                                               << sizeOf(outcome.bytes) << " bytes, clean " << sizeOf(clean_.bytes) << ")";
    EXPECT_EQ(kolvexReportCount(), 0u) << what << ": a report arrived, yet every call succeeded";
  }

  void expectReport(const Report& report, int16_t status, DWORD osError, bool fileReport, const std::string& what) {
    EXPECT_EQ(report.words.fixedOne, 1) << what;
    EXPECT_EQ(report.words.fixedTwo, 2) << what;
    EXPECT_EQ(report.words.code, status) << what;
    EXPECT_EQ(report.words.kind, fileReport ? KOLVEX_KIND_FILE : KOLVEX_KIND_MEMORY) << what;
    EXPECT_EQ(report.words.osError, osError) << what;
    EXPECT_EQ(report.sourceModule, "DELIMZOV") << what;
    EXPECT_NE(report.words.sourceLine, 0) << what;
    if (fileReport) {
      EXPECT_TRUE(report.hasFileName) << what;
      EXPECT_EQ(report.fileName, scenario_->path()) << what;
    } else {
      EXPECT_FALSE(report.hasFileName) << what << ": a memory report names no file";
    }
  }

  // The file as a failed run may leave it. While the module holds it, it cannot be read (on
  // Windows), and is judged once the instance is ended.
  void expectAcceptableFile(const std::optional<std::string>& bytes, const std::string& where) {
    if (!bytes) {
      EXPECT_FALSE(trace_->open.empty()) << where << ": the file cannot be read, yet the module holds no handle";
      return;
    }
    EXPECT_TRUE(scenario_->acceptableAfterFailure(*bytes, *clean_.bytes))
        << where << ": the file holds " << bytes->size()
        << " bytes that are neither the old file nor a beginning of the clean output";
  }

  // The call at which the faulted run first differs from the clean run: it must be the one during
  // which the fault fired, with the translated status and one report.
  void expectSurfaced(const Outcome& outcome, std::size_t failed, const Injection& injection, const std::string& what) {
    const Call& call = outcome.calls[failed];
    const std::string where = what + ", failing call " + call.name;
    EXPECT_EQ(failed + 1, outcome.calls.size()) << where << ": the host went on after a failure;" << callList(outcome);
    EXPECT_TRUE(call.firedAfter) << where << ": the run differs from the clean one before the fault fired";
    if (failed > 0) {
      EXPECT_FALSE(outcome.calls[failed - 1].firedAfter)
          << where << ": the fault fired in " << outcome.calls[failed - 1].name << ", which succeeded;" << callList(outcome);
    }
    EXPECT_EQ(call.status, injection.status) << where << ";" << callList(outcome);
    std::vector<Report> arrived = entryhost::reports();
    EXPECT_EQ(failed > 0 ? outcome.calls[failed - 1].reportsAfter : 0u, 0u) << where << ": a report before the failure";
    EXPECT_EQ(arrived.size(), 1u) << where << ": reports when the call returned";
    if (!arrived.empty())
      expectReport(arrived.front(), injection.status, injection.error, GetParam().kind == CallKind::FileOperation, where);

    EXPECT_TRUE(isPrefix(outcome.fields, clean_.fields)) << where << ": the fields delivered are not a prefix of the clean run's";
    EXPECT_TRUE(isPrefix(outcome.definitions, clean_.definitions)) << where << ": the field map is not a prefix";
    expectAcceptableFile(outcome.bytes, where);
    for (const Call& made : outcome.calls) {
      if (made.name != "recognizeFileZOV") {
        EXPECT_FALSE(made.fileDescChanged) << where << ": " << made.name << " wrote the FileDesc";
      }
      if (made.progress >= 0 && (made.status == STATUS_OK || made.status == STATUS_END_OF_FILE)) {
        EXPECT_LE(made.progress, 100) << where << ": progress of " << made.name;
      }
    }
    if (call.progress >= 0 && call.status != STATUS_OK && call.status != STATUS_END_OF_FILE) {
      EXPECT_EQ(call.progress, entryhost::PROGRESS_UNTOUCHED) << where << ": a failed read wrote the progress";
    }

    // The slot: empty until initializeZOV has placed the instance, which then stays put until the
    // instance is ended. A failed initializeZOV may leave no instance or one to be ended.
    auto initialized = std::find_if(outcome.calls.begin(), outcome.calls.end(),
                                    [](const Call& made) { return made.name == "initializeZOV"; });
    if (initialized == outcome.calls.end()) {
      EXPECT_EQ(call.slotAfter, nullptr) << where;
    } else if (&*initialized != &call) {
      EXPECT_NE(initialized->slotAfter, nullptr) << where;
      EXPECT_EQ(call.slotAfter, initialized->slotAfter) << where << ": the slot changed";
    }
  }

  // Ends what the failed run left, in the given way. Every call may fail only with a status that
  // the state explains, each time after one report of it.
  void endInstance(Session& session, Ending ending, const Injection& injection, const std::string& what) {
    const std::string where = what + ", ending " + endingName(ending);
    auto allowed = [&](int16_t status) {
      return status == STATUS_OK || status == STATUS_UNOPENED_CLOSE || (GetParam().persistent && status == injection.status);
    };
    auto expectEndingCall = [&](const char* name, int16_t status, std::size_t reportsBefore) {
      EXPECT_TRUE(allowed(status)) << where << ": " << name << " returned " << status;
      std::size_t expectedReports = reportsBefore + (status == STATUS_OK ? 0 : 1);
      EXPECT_EQ(kolvexReportCount(), expectedReports) << where << ": reports after " << name;
      if (status != STATUS_OK && kolvexReportCount() == expectedReports) {
        EXPECT_EQ(entryhost::reports().back().words.code, status) << where << ": the report of " << name;
      }
    };
    auto call = [&](const char* name, const std::function<int16_t()>& entry) {
      std::size_t before = kolvexReportCount();
      int16_t status = entry();
      expectEndingCall(name, status, before);
      return status;
    };

    if (!session.context().pluginSlot) {
      // No instance: only terminateZOV takes an empty slot.
      EXPECT_EQ(call("terminateZOV", [&] { return session.terminate(); }), STATUS_OK) << where;
      return;
    }
    void* instance = session.context().pluginSlot;
    switch (ending) {
      case Ending::CloseThenTerminate:
        call("closeFileZOV", [&] { return session.close(); });
        EXPECT_EQ(session.context().pluginSlot, instance) << where << ": closeFileZOV changed the slot";
        call("terminateZOV", [&] { return session.terminate(); });
        break;
      case Ending::Abort:
        if (call("abortZOV", [&] { return session.abort(); }) != STATUS_OK) {
          EXPECT_EQ(session.context().pluginSlot, instance) << where << ": a failed abortZOV keeps the instance";
          call("terminateZOV", [&] { return session.terminate(); });
        }
        break;
      case Ending::Terminate:
        call("terminateZOV", [&] { return session.terminate(); });
        break;
    }
    EXPECT_EQ(session.context().pluginSlot, nullptr) << where << ": the instance was not ended";
    expectAcceptableFile(bytesIfReadable(scenario_->path()), where + ", afterwards");
  }

  // Nothing may stay behind. A handle may stay open only when every close the module tried was
  // refused, which a fault from then on does; the test then closes it, so the next run starts clean.
  void expectNothingLeft(const std::string& what) {
    EXPECT_EQ(faults::liveBlocks(), baselineBlocks_) << what << ": memory blocks left";
    for (HANDLE handle : std::set<HANDLE>(trace_->open)) {
      bool excused = GetParam().persistent && trace_->closeRefused.count(handle);
      EXPECT_TRUE(excused) << what << ": a file handle left open that the module "
                           << (trace_->closeRefused.count(handle) ? "tried to close once and never again" : "never closed");
      faults::closeLeftOpen(handle);
    }
    EXPECT_EQ(faults::openFiles(), baselineFiles_) << what << ": file handles left";
  }

  // After it all, the host starts again on the same file, and gets what the clean run gave.
  void expectNewInstanceWorks(const std::string& what) {
    faults::clearFaults();
    entryhost::clearReports();
    Session session(scenario_->path(), scenario_->formatCode());
    Outcome again = perform(session);
    expectLikeClean(again, (what + ", the clean run afterwards").c_str());
    EXPECT_EQ(faults::liveBlocks(), baselineBlocks_) << what << ", the clean run afterwards";
    EXPECT_EQ(faults::openFiles(), baselineFiles_) << what << ", the clean run afterwards";
  }

  ScratchFolder folder_;
  std::unique_ptr<Scenario> scenario_;
  std::unique_ptr<FileTrace> trace_;
  unsigned baselineBlocks_ = 0;
  unsigned baselineFiles_ = 0;
  Outcome clean_;
  unsigned allocations_ = 0;
  unsigned fileOperations_ = 0;
  std::vector<FileOperation> cleanOperations_;
};

TEST_P(FaultSweep, EveryCallFailsInTurn) {
  const SweepCase& sweep = GetParam();
  ASSERT_NO_FATAL_FAILURE(runClean());
  const unsigned calls = sweep.kind == CallKind::Allocation ? allocations_ : fileOperations_;
  ASSERT_GT(calls, 0u);

  std::map<std::string, unsigned> surfacedAt;
  std::vector<std::string> absorbed;
  unsigned lastFired = 0;
  for (unsigned n = 1; n <= calls + 1; ++n) {
    const FileOperation operation = n <= calls && sweep.kind == CallKind::FileOperation
                                               ? cleanOperations_[n - 1] : FileOperation::CreateFile;
    const Injection injection = injectionFor(sweep.kind, operation);
    std::ostringstream label;
    label << sweep.scenario << ": " << (sweep.kind == CallKind::Allocation ? "allocation" : "file operation") << " " << n
          << (sweep.kind == CallKind::FileOperation && n <= calls ? std::string(" (") + operationName(operation) + ")" : "")
          << (sweep.persistent ? " failing from then on" : " failing once") << " with " << injection.error;
    for (Ending ending : endings) {
      entryhost::clearReports();
      faults::clearFaults();
      Session session(scenario_->path(), scenario_->formatCode());
      // The files are laid out through the standard library, which the countdown does not see.
      faults::failCall(sweep.kind, n, injection.error, sweep.persistent);
      Outcome outcome = perform(session);
      const bool fired = faults::faultFired();
      if (!fired) {
        // Past the last call of the clean run: the run is the clean run.
        EXPECT_EQ(n, calls + 1) << label.str() << ": the fault never fired, yet the clean run makes " << calls << " calls";
        faults::clearFaults();
        expectLikeClean(outcome, label.str().c_str());
        break;
      }
      lastFired = n;
      EXPECT_LE(n, calls) << label.str() << ": the faulted run made more calls than the clean one";
      std::size_t failed = 0;
      while (failed < outcome.calls.size() && failed < clean_.calls.size() &&
             outcome.calls[failed].name == clean_.calls[failed].name &&
             outcome.calls[failed].status == clean_.calls[failed].status)
        ++failed;
      if (failed == outcome.calls.size() && failed == clean_.calls.size()) {
        // Every call succeeded: the fault was absorbed, which only a run that lost nothing may do.
        absorbed.push_back(label.str());
        faults::clearFaults();
        expectLikeClean(outcome, (label.str() + ", absorbed").c_str());
        expectNothingLeft(label.str() + ", absorbed");
        break;  // the run ended itself: there is nothing for the other endings to end
      }
      ASSERT_LT(failed, outcome.calls.size()) << label.str() << ": the run stopped early without a failing call";
      if (ending == Ending::CloseThenTerminate) ++surfacedAt[outcome.calls[failed].name];
      expectSurfaced(outcome, failed, injection, label.str());
      endInstance(session, ending, injection, label.str());
      faults::clearFaults();
      expectNothingLeft(label.str() + ", ending " + endingName(ending));
      // With every handle closed the file can be read, also where a refused close held it.
      const std::optional<std::string> left = bytesIfReadable(scenario_->path());
      EXPECT_TRUE(left.has_value()) << label.str() << ": the file cannot be read once every handle is closed";
      if (left) expectAcceptableFile(left, label.str() + ", ending " + endingName(ending) + ", every handle closed");
      expectNewInstanceWorks(label.str() + ", ending " + endingName(ending));
    }
  }
  EXPECT_EQ(lastFired, calls) << "the sweep must reach every call of the clean run";

  std::ostringstream summary;
  summary << sweep.scenario << " " << (sweep.kind == CallKind::Allocation ? "allocations" : "file operations")
          << (sweep.persistent ? " from then on" : " once") << ": N = 1.." << calls << " (" << calls + 1
          << " runs per ending); failing call:";
  for (const auto& [name, count] : surfacedAt) summary << " " << name << " " << count;
  summary << "; absorbed " << absorbed.size();
  for (const std::string& which : absorbed) summary << " [" << which << "]";
  RecordProperty("summary", summary.str());
  std::cout << summary.str() << "\n";
}

INSTANTIATE_TEST_SUITE_P(TypicalRuns, FaultSweep,
                         ::testing::Values(SweepCase{"import", CallKind::Allocation, false},
                                           SweepCase{"import", CallKind::Allocation, true},
                                           SweepCase{"import", CallKind::FileOperation, false},
                                           SweepCase{"import", CallKind::FileOperation, true},
                                           SweepCase{"export", CallKind::Allocation, false},
                                           SweepCase{"export", CallKind::Allocation, true},
                                           SweepCase{"export", CallKind::FileOperation, false},
                                           SweepCase{"export", CallKind::FileOperation, true},
                                           SweepCase{"continuous_export", CallKind::Allocation, false},
                                           SweepCase{"continuous_export", CallKind::FileOperation, false},
                                           SweepCase{"continuous_export", CallKind::FileOperation, true}),
                         caseName);

}  // namespace
