// The words for the module's statuses.
#include "tabrik/result.h"

#include "tabrik/records.h"

namespace tabrik {

// Gives each status a fixed phrase, chosen by value alone, so the caller never gets an empty text.
std::string statusText(int16_t status) {
  switch (status) {
    case STATUS_OK: return "success";
    case STATUS_UNRECOGNIZED: return "not delimited text";
    case STATUS_END_OF_FILE: return "no more records";
    case STATUS_END_OF_RECORD: return "end of record";
    case STATUS_FILE_NOT_FOUND: return "file not found";
    case STATUS_FILE_LOCKED: return "file is in use by another program";
    case STATUS_PERMISSION: return "permission denied";
    case STATUS_MEMORY_FULL: return "out of memory";
    case STATUS_IO: return "input/output error";
    case STATUS_DISK_FULL: return "disk full";
    case STATUS_PARAMETER: return "invalid parameter";
    // Statuses without a phrase of their own are told apart by sign: above zero the system,
    // otherwise the file system.
    default: return status > 0 ? "system error" : "file system error";
  }
}

}  // namespace tabrik
