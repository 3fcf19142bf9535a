/* The Linux module's version data: the numbers of the Windows version resource (tabrik.rc), in
   the section that versioninfo.h names. Static and unreferenced: kept by "used", never exported. */
#include "versioninfo.h"

#include <tabrik/version.h>

#define TABRIK_WORD(high, low) (((uint32_t)(high) << 16) | (uint32_t)(low))

__attribute__((section(TABRIK_VERSION_SECTION), used)) static const TabrikFixedVersion moduleVersion = {
    TABRIK_VERSION_SIGNATURE,
    TABRIK_VERSION_STRUCTURE,
    TABRIK_WORD(TABRIK_VERSION_MAJOR, TABRIK_VERSION_MINOR),
    TABRIK_WORD(TABRIK_VERSION_PATCH, TABRIK_VERSION_BUILD),
    TABRIK_WORD(TABRIK_VERSION_MAJOR, TABRIK_VERSION_MINOR),
    TABRIK_WORD(TABRIK_VERSION_PATCH, TABRIK_VERSION_BUILD),
    TABRIK_FILE_FLAGS_MASK,
    TABRIK_FILE_FLAGS,
    TABRIK_FILE_OS,
    TABRIK_FILE_TYPE_DLL,
    TABRIK_FILE_SUBTYPE,
    0, /* no date, as in the resource */
    0,
};
