// The module's export table as a host sees it: every entry point under its undecorated name
// and under its standard-call decorated name, each at its own ordinal.
#pragma once

struct ExportedEntry {
  const char* undecorated;
  unsigned undecoratedOrdinal;
  const char* decorated;
  unsigned decoratedOrdinal;
};

constexpr ExportedEntry exportedEntries[] = {
    {"GETFORMATSZOV", 1, "_getFormatListZOV@12", 19},
    {"GETFORMATDESCZOV", 13, "_getFormatDescZOV@16", 18},
    {"GETDEFAULTFILEZOV", 14, "_getDefaultFileZOV@24", 17},
    {"RECOGNIZEZOV", 2, "_recognizeFileZOV@8", 27},
    {"INITIALIZEZOV", 3, "_initializeZOV@16", 22},
    {"OPENFILEZOV", 4, "_openFileZOV@12", 23},
    {"OPENFILEMAPZOV", 5, "_openFileForMapZOV@8", 24},
    {"CLOSEFILEZOV", 10, "_closeFileZOV@12", 16},
    {"TERMINATEZOV", 11, "_terminateZOV@4", 28},
    {"ABORTZOV", 12, "_abortZOV@4", 15},
    {"GETRECORDZOV", 8, "_getRecordZOV@8", 21},
    {"PUTRECORDZOV", 9, "_putRecordZOV@8", 26},
    {"GETMAPINFOZOV", 6, "_getMapInfoZOV@12", 20},
    {"PUTMAPINFOZOV", 7, "_putMapInfoZOV@12", 25},
};
