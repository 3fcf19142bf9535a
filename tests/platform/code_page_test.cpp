// The ANSI code page from the locale environment, and its lead bytes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "test_support.h"

namespace {

// Checks through GetACP and GetCPInfo which ANSI code page follows from the locale variables and
// which lead bytes it has. The tests change the variables with LocaleEnvironment and ask again
// after each change, so an answer kept from an earlier call would fail them.
TEST(CodePage, ChosenFromTheFirstLocaleVariableThatIsSet) {
    const struct {
        const char* all;
        const char* ctype;
        const char* lang;
        UINT expected;
    } cases[] = {
        {"pl_PL.UTF-8", nullptr, nullptr, 1250},
        {"ja_JP.UTF-8", "pl_PL.UTF-8", "ru_RU.UTF-8", 932},
        {"", "ru_RU.UTF-8", "ja_JP.UTF-8", 1251},
        {nullptr, nullptr, "ja_JP.UTF-8", 932},
        {nullptr, "", "ko_KR.UTF-8", 949},
        {nullptr, nullptr, nullptr, 1252},
        {"C", nullptr, "pl_PL.UTF-8", 1252},
        {"POSIX", nullptr, nullptr, 1252},
        {"C.UTF-8", nullptr, nullptr, 1252},
    };
    // One object serves all rows, so a null in a row must also undo what the row before set. In
    // row three the empty first value is passed over and ru_RU gives 1251; in the row with "C"
    // that value counts as set, so pl_PL is not reached and 1252 results.
    standin_test::LocaleEnvironment environment;
    for (const auto& row : cases) {
        auto shown = [](const char* value) { return value ? value : "(unset)"; };
        SCOPED_TRACE(testing::Message() << shown(row.all) << " / " << shown(row.ctype) << " / " << shown(row.lang));
        environment.set(row.all, row.ctype, row.lang);
        EXPECT_EQ(GetACP(), row.expected);
    }
}

// The part after the dot has no say: ja_JP.eucJP still gives 932. The territory decides for
// Chinese (zh_SG 936, zh_HK 950), the modifier for Serbian (sr_RS 1251, with @latin 1250), and
// PL_pl shows that case is ignored.
TEST(CodePage, LanguageAndTerritoryPickTheWindowsCodePage) {
    const struct {
        const char* locale;
        UINT expected;
    } cases[] = {
        {"pl_PL.UTF-8", 1250}, {"pl", 1250},          {"cs_CZ.UTF-8", 1250}, {"sk_SK", 1250},
        {"hu_HU", 1250},       {"sl_SI", 1250},       {"hr_HR", 1250},       {"ro_RO", 1250},
        {"sr_RS@latin", 1250}, {"sr_RS", 1251},       {"ru_RU.KOI8-R", 1251}, {"uk_UA", 1251},
        {"bg_BG", 1251},       {"be_BY", 1251},       {"ja_JP.eucJP", 932},  {"zh_CN.UTF-8", 936},
        {"zh_SG", 936},        {"zh_TW.UTF-8", 950},  {"zh_HK", 950},        {"ko_KR.EUC-KR", 949},
        {"el_GR", 1253},       {"tr_TR", 1254},       {"he_IL", 1255},       {"ar_EG", 1256},
        {"lt_LT", 1257},       {"lv_LV", 1257},       {"et_EE", 1257},       {"vi_VN", 1258},
        {"th_TH", 874},        {"en_US.UTF-8", 1252}, {"de_DE@euro", 1252},  {"fr_FR", 1252},
        {"pt_BR", 1252},       {"PL_pl", 1250},
    };
    standin_test::LocaleEnvironment environment;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.locale);
        environment.setAll(row.locale);
        EXPECT_EQ(GetACP(), row.expected);
    }
}

TEST(CodePage, InfoGivesTheLeadByteRanges) {
    const struct {
        UINT codePage;
        UINT maxCharSize;
        std::vector<BYTE> ranges;
    } cases[] = {
        {932, 2, {0x81, 0x9F, 0xE0, 0xFC}},
        {936, 2, {0x81, 0xFE}},
        {949, 2, {0x81, 0xFE}},
        {950, 2, {0x81, 0xFE}},
        {1250, 1, {}},
        {1251, 1, {}},
        {1252, 1, {}},
        {874, 1, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.codePage);
        CPINFO info;
        // The filler exposes any checked field that GetCPInfo leaves unwritten.
        std::memset(&info, 0xEE, sizeof info);
        ASSERT_TRUE(GetCPInfo(row.codePage, &info));
        EXPECT_EQ(info.MaxCharSize, row.maxCharSize);
        EXPECT_EQ(info.DefaultChar[0], '?');
        EXPECT_EQ(info.DefaultChar[1], 0);
        std::vector<BYTE> expected = row.ranges;
        // Pads with zeros to the whole array, so 932 expects its two ranges and then only zeros,
        // and 1250 nothing but zeros.
        expected.resize(MAX_LEADBYTES, 0);
        EXPECT_EQ(std::vector<BYTE>(info.LeadByte, info.LeadByte + MAX_LEADBYTES), expected);
    }
}

TEST(CodePage, InfoForTheAnsiCodePageFollowsTheEnvironment) {
    standin_test::LocaleEnvironment environment;
    CPINFO info;
    environment.setAll("ja_JP.UTF-8");
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    EXPECT_EQ(info.MaxCharSize, 2u);
    // Index 2 starts the second range, which 932 has and the other double-byte pages in the table
    // above lack.
    EXPECT_EQ(info.LeadByte[2], 0xE0);
    environment.setAll("pl_PL.UTF-8");
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    EXPECT_EQ(info.MaxCharSize, 1u);
    // The structure is reused, so the lead bytes of 932 must be overwritten here.
    EXPECT_EQ(info.LeadByte[0], 0);
}

TEST(CodePage, UnknownCodePagesAndMissingInfoAreInvalidParameters) {
    CPINFO info;
    const UINT unknown[] = {12345, 60000};
    for (UINT codePage : unknown) {
        SCOPED_TRACE(codePage);
        SetLastError(0);
        EXPECT_FALSE(GetCPInfo(codePage, &info));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    SetLastError(0);
    // 1252 is a known page, so only the null pointer can cause this failure.
    EXPECT_FALSE(GetCPInfo(1252, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
