// prepare: any delimited text in, a file that the module reads as the source means it out,
// proved by reading it back through the module and comparing every field. One of the tool's
// commands (its table: prepareCommand(), commands.h); calls the host library, output_file,
// sniff_charset, sniff_dialect, prepare_source.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace tabrik::tool {

// For tests: alters the source's field that the read-back compares with the module's reading
// (record counted from 1 among those with text, field from 1), so that a test sees a
// difference caught. An empty function removes it.
void alterComparedField(std::function<void(std::uint64_t record, std::size_t field, std::string& text)> alter);

}  // namespace tabrik::tool
