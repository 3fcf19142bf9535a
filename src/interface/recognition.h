// Plug-in interface: recognizing a delimited text file by the first bytes of its content.
#pragma once
#include "instance.h"

constexpr uint32_t SAMPLE_SIZE = 32000;
// The last bytes of a sample are only looked into, never scanned as characters of their own.
constexpr int32_t SAMPLE_TAIL = 4;

uint32_t sniffFile(const HostContext* context, const FileDesc* fileDesc);
// One reading of the sample in the code page: 1 when it fits, else 0.
int32_t scanSample(const CodePageTable* codePage, const uint8_t* bytes, int32_t length, int32_t delimiter,
                   int32_t quote);
