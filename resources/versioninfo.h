/* The fixed part of the module's version resource as the Linux build carries it: an ELF has no
   resource section, so the module keeps the same thirteen words in a section of its own, which
   a host reads from the module's file. The words and their order are those of the fixed file
   information of a Windows version resource. The constants below are also those of the
   Windows resource (tabrik.rc), which reads this file through the resource compiler. */
#ifndef TABRIK_VERSIONINFO_H
#define TABRIK_VERSIONINFO_H

#define TABRIK_FILE_FLAGS_MASK 0x3F
#define TABRIK_FILE_FLAGS 0
#define TABRIK_FILE_OS 0x40004 /* 32-bit Windows NT */
#define TABRIK_FILE_TYPE_DLL 2
#define TABRIK_FILE_SUBTYPE 0

#ifndef RC_INVOKED
#include <stdint.h>

#define TABRIK_VERSION_SECTION ".tabrik.version"
#define TABRIK_VERSION_SIGNATURE 0xFEEF04BDu
#define TABRIK_VERSION_STRUCTURE 0x00010000u

typedef struct TabrikFixedVersion {
    uint32_t signature;      /* TABRIK_VERSION_SIGNATURE */
    uint32_t structVersion;  /* TABRIK_VERSION_STRUCTURE */
    uint32_t fileVersionMS;  /* major << 16 | minor */
    uint32_t fileVersionLS;  /* patch << 16 | build */
    uint32_t productVersionMS;
    uint32_t productVersionLS;
    uint32_t fileFlagsMask;
    uint32_t fileFlags;
    uint32_t fileOS;
    uint32_t fileType;
    uint32_t fileSubtype;
    uint32_t fileDateMS;
    uint32_t fileDateLS;
} TabrikFixedVersion;
#endif

#endif
