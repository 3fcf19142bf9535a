/*
 * KOLVEX.DLL of the reference host: the error handler ERRORHANDLERKX that TABRIK.ZOV looks up by
 * name and calls with every error report, and three calls that let the host and its tests read
 * what arrived. Plain C, so that any host or test can use it.
 *
 * The handler keeps a copy of each report in arrival order until kolvexClearReports. It is not
 * declared here for linking: the module finds it with GetProcAddress, and so should a test that
 * wants to call it (the type is KolvexErrorHandler).
 */
#ifndef TABRIK_KOLVEX_H
#define TABRIK_KOLVEX_H

#include <stdint.h>

#if defined(_WIN32)
#define KOLVEX_STDCALL __stdcall
#else
#define KOLVEX_STDCALL __attribute__((stdcall))
#endif

#if defined(KOLVEX_BUILDING) && !defined(_WIN32)
#define KOLVEX_API __attribute__((visibility("default")))
#else
#define KOLVEX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One report as it arrived. The first twelve words are the module's 48-byte record word for word;
 * the two address words are kept as numbers only, since what they point to lives just for the
 * handler's call: the texts themselves are copied into fileName and sourceModule. */
typedef struct KolvexReport {
    int32_t fixedOne;             /* offset 0: the module always sends 1 */
    int32_t code;                 /* the failing status, sign-extended */
    int32_t fixedTwo;             /* offset 8: the module always sends 2 */
    int32_t kind;                 /* KOLVEX_KIND_FILE or KOLVEX_KIND_MEMORY */
    uint32_t osError;             /* the module thread's last OS error when it reported */
    uint32_t zero20;
    uint32_t fileNameAddress;     /* 0 when the report names no file */
    uint32_t zero28;
    uint32_t zero32;
    uint32_t sourceModuleAddress;
    int32_t sourceLine;
    uint32_t zero44;
    const char* fileName;         /* copy of the text at fileNameAddress; null when that is 0 */
    const char* sourceModule;     /* copy of the text at sourceModuleAddress; null when that is 0 */
} KolvexReport;

enum { KOLVEX_KIND_FILE = 1, KOLVEX_KIND_MEMORY = 2 };

typedef int32_t(KOLVEX_STDCALL* KolvexErrorHandler)(const void* report);

/* The number of reports kept. */
KOLVEX_API unsigned kolvexReportCount(void);
/* The report at index, oldest first; null past the end. It and its texts stay valid until
 * kolvexClearReports. */
KOLVEX_API const KolvexReport* kolvexReportAt(unsigned index);
/* Forgets every report kept. */
KOLVEX_API void kolvexClearReports(void);

#ifdef __cplusplus
}
#endif

#endif
