// LoadStringA with conversion to the ANSI code page, the lstr calls and
// wsprintfA.
#include <gtest/gtest.h>
#include <standin_control.h>
#include <windows.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "test_support.h"

namespace {

// Checks string loading, copying and formatting against exact expected bytes and lengths. The
// strings are registered as UTF-8 under the program's module handle, and LoadStringA converts them
// to the code page that the locale environment selects. Buffers are often filled with 'x' first,
// so a write past the allowed size shows. Returned lengths leave out the terminator, while buffer
// sizes include it.
const StandinString programStrings[] = {
    {301, "Wartości oddzielone przecinkami (Windows)"},
    {320, "Pole"},
    {400, "日本語"},
    {401, "Привет"},
};

class LoadString : public ::testing::Test {
protected:
    // Registers the table before each test, since one test replaces it and the others must not
    // depend on the order they run in.
    void SetUp() override {
        standinRegisterStrings(GetModuleHandleA(nullptr), programStrings,
                               sizeof programStrings / sizeof programStrings[0]);
    }

    standin_test::LocaleEnvironment environment;
};

TEST_F(LoadString, ConvertsToTheAnsiCodePageAndCutsToTheBuffer) {
    // Sizes count bytes with the terminator: size 7 holds "Warto", the byte 9c and the terminator.
    // A size of 4 leaves 3 bytes for Japanese text, so one two-byte character is stored and no
    // half of the next. A character the code page lacks becomes a single '?', however many UTF-8
    // bytes it had. The literal is split after \x9c because the following 'c' would otherwise be
    // read as another hex digit.
    const struct {
        const char* locale;
        UINT id;
        int size;
        const char* expected;
    } cases[] = {
        {"pl_PL.UTF-8", 301, 256, "Warto\x9c" "ci oddzielone przecinkami (Windows)"},
        {"C", 301, 256, "Warto?ci oddzielone przecinkami (Windows)"},
        {"en_US.UTF-8", 301, 256, "Warto?ci oddzielone przecinkami (Windows)"},
        {"pl_PL.UTF-8", 301, 5, "Wart"},
        {"pl_PL.UTF-8", 301, 7, "Warto\x9c"},
        {"pl_PL.UTF-8", 301, 1, ""},
        {"pl_PL.UTF-8", 320, 20, "Pole"},
        {"ja_JP.UTF-8", 400, 256, "\x93\xfa\x96\x7b\x8c\xea"},
        {"ja_JP.UTF-8", 400, 4, "\x93\xfa"},
        {"ja_JP.UTF-8", 301, 256, "Warto?ci oddzielone przecinkami (Windows)"},
        {"ru_RU.UTF-8", 401, 256, "\xcf\xf0\xe8\xe2\xe5\xf2"},
        {"pl_PL.UTF-8", 401, 256, "??????"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.locale << " id " << row.id << " size " << row.size);
        environment.setAll(row.locale);
        char buffer[300];
        std::memset(buffer, 'x', sizeof buffer);
        // A null module means the program, the handle SetUp registered the table under.
        const int length = LoadStringA(nullptr, row.id, buffer, row.size);
        EXPECT_EQ(length, static_cast<int>(std::strlen(row.expected)));
        EXPECT_EQ(std::string(buffer), row.expected);
        // The largest size is 256 and the buffer has 300 bytes, so this index is inside the array
        // in every row.
        EXPECT_EQ(buffer[row.size], 'x') << "nothing written past the buffer";
    }
}

TEST_F(LoadString, MissingStringsAndModulesGiveZero) {
    char buffer[16] = "untouched";
    EXPECT_EQ(LoadStringA(GetModuleHandleA(nullptr), 999, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(LoadStringA(GetModuleHandleA("libwin32standin.so"), 301, buffer, sizeof buffer), 0);
    // The earlier calls emptied the buffer, so the text is put back before checking that a size of
    // 0 leaves it alone.
    std::strcpy(buffer, "untouched");
    EXPECT_EQ(LoadStringA(GetModuleHandleA(nullptr), 301, buffer, 0), 0);
    EXPECT_STREQ(buffer, "untouched") << "a size of 0 writes nothing";
}

TEST_F(LoadString, RegisteringAgainReplacesTheTable) {
    const StandinString replacement[] = {{320, "Field"}};
    standinRegisterStrings(GetModuleHandleA(nullptr), replacement, 1);
    char buffer[64];
    EXPECT_EQ(LoadStringA(nullptr, 320, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "Field");
    // The new table lacks 301, so finding nothing shows that tables are replaced and not merged.
    EXPECT_EQ(LoadStringA(nullptr, 301, buffer, sizeof buffer), 0);
}

TEST(AnsiStrings, CopyAndLength) {
    const struct {
        const char* source;
        // Counts the terminator: 4 copies "abc", and 7 is just enough for all of "abcdef". With 0
        // not even a terminator is written.
        int maxLength;
        const char* expected;  // null: the destination is left as it was
    } cases[] = {
        {"abcdef", 4, "abc"}, {"abcdef", 7, "abcdef"}, {"abcdef", 100, "abcdef"},
        {"abcdef", 1, ""},    {"abcdef", 0, nullptr},  {"", 5, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.source << " n=" << row.maxLength);
        char destination[16] = "previous";
        EXPECT_EQ(lstrcpynA(destination, row.source, row.maxLength), destination);
        EXPECT_STREQ(destination, row.expected ? row.expected : "previous");
    }
    char destination[16];
    EXPECT_EQ(lstrcpyA(destination, "copied"), destination);
    EXPECT_STREQ(destination, "copied");
    // The length is in bytes: the word has 8 letters, and one of them takes two bytes in UTF-8.
    EXPECT_EQ(lstrlenA("Wartości"), 9);
    EXPECT_EQ(lstrlenA(""), 0);
    EXPECT_EQ(lstrlenA(nullptr), 0);
}

TEST(Wsprintf, FormatsTheConversionsWindowsOffers) {
    // Each row wraps its call in a function because the number and types of the arguments differ.
    // %hd keeps the low 16 bits as a signed value, so 70000 gives 70000 - 65536 = 4464 and 65535
    // gives -1. In [%5.2d] the precision makes -7 into -07 before the width pads it to 5. An
    // unsupported conversion such as %q loses its percent sign and prints the letter.
    const struct {
        const char* expected;
        std::function<int(char*)> format;
    } cases[] = {
        {"Pole 3", [](char* out) { return wsprintfA(out, "%s %d", "Pole", 3); }},
        {"Field -12", [](char* out) { return wsprintfA(out, "%s %d", "Field", -12); }},
        {"-2147483648 2147483647", [](char* out) { return wsprintfA(out, "%d %i", INT_MIN, INT_MAX); }},
        {"4294967295", [](char* out) { return wsprintfA(out, "%u", 4294967295u); }},
        {"ff|FF|0xff|0", [](char* out) { return wsprintfA(out, "%x|%X|%#x|%x", 255, 255, 255, 0); }},
        {"ok", [](char* out) { return wsprintfA(out, "%c%c", 'o', 'k'); }},
        {"100% sure", [](char* out) { return wsprintfA(out, "100%% sure"); }},
        {"[   42][42   ][00042][-0042]",
         [](char* out) { return wsprintfA(out, "[%5d][%-5d][%05d][%05d]", 42, 42, 42, -42); }},
        {"[0007][  -07]", [](char* out) { return wsprintfA(out, "[%.4d][%5.2d]", 7, -7); }},
        {"[abc][    ab][ab    ]", [](char* out) { return wsprintfA(out, "[%.3s][%6s][%-6s]", "abcdef", "ab", "ab"); }},
        {"(null)", [](char* out) { return wsprintfA(out, "%s", static_cast<const char*>(nullptr)); }},
        {"-5 5", [](char* out) { return wsprintfA(out, "%ld %lu", -5L, 5UL); }},
        {"4464 -1", [](char* out) { return wsprintfA(out, "%hd %hd", 70000, 65535); }},
        {"f and q", [](char* out) { return wsprintfA(out, "%f and %q"); }},
        {"", [](char* out) { return wsprintfA(out, ""); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.expected);
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(row.format(buffer), static_cast<int>(std::strlen(row.expected)));
        EXPECT_STREQ(buffer, row.expected);
    }
}

TEST(Wsprintf, StopsAt1024BytesWithTheTerminator) {
    const std::string longText(2000, 'a');
    char buffer[1100];
    std::memset(buffer, 'x', sizeof buffer);
    // The output stops at 1023 characters plus the terminator, 1024 bytes in all, so " tail" never
    // appears and byte 1024 stays 'x'.
    EXPECT_EQ(wsprintfA(buffer, "%s tail", longText.c_str()), 1023);
    EXPECT_EQ(std::strlen(buffer), 1023u);
    EXPECT_EQ(buffer[1024], 'x');

    std::memset(buffer, 'x', sizeof buffer);
    // The limit can fall inside a conversion: 1020 letters leave room for 3 more characters, so
    // 12345 is cut to "123".
    EXPECT_EQ(wsprintfA(buffer, "%s%d", longText.substr(0, 1020).c_str(), 12345), 1023);
    EXPECT_EQ(std::string(buffer + 1020), "123");
}

}  // namespace
