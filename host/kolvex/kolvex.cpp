// KOLVEX.DLL: the host's error handler and the list of reports that it has received.
// The module calls ERRORHANDLERKX from inside its own checks, so nothing may leave the handler
// but its return.
#include "tabrik/kolvex.h"

#include <cstddef>
#include <cstring>
#include <deque>
#include <string>

static_assert(sizeof(void*) == 4, "the report carries 32-bit addresses");
static_assert(offsetof(KolvexReport, code) == 4 && offsetof(KolvexReport, kind) == 12, "report words");
static_assert(offsetof(KolvexReport, osError) == 16 && offsetof(KolvexReport, fileNameAddress) == 24,
              "report words");
static_assert(offsetof(KolvexReport, sourceModuleAddress) == 36 && offsetof(KolvexReport, sourceLine) == 40,
              "report words");
static_assert(offsetof(KolvexReport, fileName) == 48, "the copies follow the module's 48 bytes");

namespace {

constexpr std::size_t RECORD_SIZE = 48;

struct StoredReport {
    KolvexReport report;
    std::string fileName;
    std::string sourceModule;
};

// A deque never moves what it holds, so the text pointers handed out stay valid.
std::deque<StoredReport> reports;

const char* textAt(uint32_t address) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(address)); }

}  // namespace

extern "C" KOLVEX_API int32_t KOLVEX_STDCALL ERRORHANDLERKX(const void* record) {
    if (!record) return 0;
    try {
        StoredReport stored{};
        std::memcpy(&stored.report, record, RECORD_SIZE);
        if (stored.report.fileNameAddress) stored.fileName = textAt(stored.report.fileNameAddress);
        if (stored.report.sourceModuleAddress) stored.sourceModule = textAt(stored.report.sourceModuleAddress);
        StoredReport& kept = reports.emplace_back(std::move(stored));
        kept.report.fileName = kept.report.fileNameAddress ? kept.fileName.c_str() : nullptr;
        kept.report.sourceModule = kept.report.sourceModuleAddress ? kept.sourceModule.c_str() : nullptr;
    } catch (...) {
        // Out of memory: the report is lost, but an exception must never unwind into the module.
    }
    return 0;
}

extern "C" KOLVEX_API unsigned kolvexReportCount(void) { return unsigned(reports.size()); }

extern "C" KOLVEX_API const KolvexReport* kolvexReportAt(unsigned index) {
    return index < reports.size() ? &reports[index].report : nullptr;
}

extern "C" KOLVEX_API void kolvexClearReports(void) { reports.clear(); }
