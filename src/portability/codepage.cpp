// Portability layer: the code pages, by GetACP and GetCPInfo.
#include "codepage.h"

#include <cstring>

#include "platform.h"

uint32_t ansiCodePage() { return GetACP(); }

bool leadBytesOf(uint32_t codePage, bool lead[256]) {
  std::memset(lead, 0, 256 * sizeof *lead);
  CPINFO info;
  if (!GetCPInfo(codePage, &info)) return false;
  for (int range = 0; range + 1 < MAX_LEADBYTES && info.LeadByte[range]; range += 2)
    for (int byte = info.LeadByte[range]; byte <= info.LeadByte[range + 1]; ++byte) lead[byte] = true;
  return true;
}
