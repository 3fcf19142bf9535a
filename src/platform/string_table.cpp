// String tables for LoadStringA. Each module registers its compiled-in
// table, written in UTF-8, under its own handle; LoadStringA hands a text
// out in the ANSI code page in force, as Windows converts its Unicode
// string resources.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "standin_internal.h"

namespace {

std::mutex tableMutex;
std::map<HMODULE, std::map<unsigned, std::string>> tables;

HMODULE tableKey(HMODULE module) { return module ? module : standin::programHandle(); }

// Bytes in the UTF-8 sequence that begins with lead, at least 1.
std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Every character the code page cannot show, and every byte that is not
// UTF-8, becomes '?', as the default character of the conversion.
std::string toAnsi(const std::string& utf8, const char* codePageName) {
    std::string ansi;
    const iconv_t converter = ::iconv_open(codePageName, "UTF-8");
    const bool converting = converter != reinterpret_cast<iconv_t>(-1);
    std::string output(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    while (inLeft > 0) {
        char* out = &output[0];
        std::size_t outLeft = output.size();
        const std::size_t converted =
            converting ? ::iconv(converter, &in, &inLeft, &out, &outLeft) : static_cast<std::size_t>(-1);
        const int error = errno;
        ansi.append(output.data(), out - output.data());
        if (converted != static_cast<std::size_t>(-1)) break;
        // Without a converter only ASCII passes.
        if (!converting && static_cast<unsigned char>(*in) < 0x80) {
            ansi += *in;
            ++in;
            --inLeft;
            continue;
        }
        if (converting && error == E2BIG) continue;
        ansi += '?';
        const std::size_t skipped = std::min(utf8SequenceLength(static_cast<unsigned char>(*in)), inLeft);
        in += skipped;
        inLeft -= skipped;
    }
    if (converting) ::iconv_close(converter);
    return ansi;
}

// The longest prefix of at most limit bytes that ends on a whole character.
std::size_t wholeCharacterLength(const std::string& text, std::size_t limit,
                                 const standin::CodePageInfo& codePage) {
    std::size_t length = 0;
    while (length < text.size()) {
        const bool lead = standin::isLeadByte(codePage, static_cast<unsigned char>(text[length]));
        const std::size_t step = lead && length + 1 < text.size() ? 2 : 1;
        if (length + step > limit) break;
        length += step;
    }
    return length;
}

}  // namespace

void standinRegisterStrings(HMODULE module, const StandinString* table, unsigned count) {
    std::map<unsigned, std::string> texts;
    for (unsigned index = 0; index < count; ++index) {
        if (table[index].utf8) texts[table[index].id] = table[index].utf8;
    }
    std::lock_guard<std::mutex> guard(tableMutex);
    tables[tableKey(module)] = std::move(texts);
}

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax) {
    if (!buffer || bufferMax <= 0) return 0;
    buffer[0] = '\0';
    std::string utf8;
    {
        std::lock_guard<std::mutex> guard(tableMutex);
        const auto table = tables.find(tableKey(instance));
        if (table == tables.end()) return 0;
        const auto text = table->second.find(id);
        if (text == table->second.end()) return 0;
        utf8 = text->second;
    }
    // GetACP names only code pages of the table.
    const standin::CodePageInfo& codePage = *standin::findCodePage(GetACP());
    const std::string ansi = toAnsi(utf8, codePage.iconvName);
    const std::size_t length = wholeCharacterLength(ansi, static_cast<std::size_t>(bufferMax) - 1, codePage);
    std::memcpy(buffer, ansi.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}
