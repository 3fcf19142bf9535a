// The ANSI code page, chosen from the locale environment the way Wine
// chooses it, so that one test run sees the same code page on both builds;
// and the lead-byte ranges that GetCPInfo reports for it.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "standin_internal.h"

namespace {

// Each lead-byte list holds inclusive pairs of first and last byte; the entries left out are zero,
// and a zero first byte ends the list. Code page 932 has two pairs, 0x81 to 0x9F and 0xE0 to 0xFC,
// while an empty list marks a single-byte code page.
const standin::CodePageInfo codePages[] = {
    {874, "CP874", {}},
    {932, "CP932", {0x81, 0x9F, 0xE0, 0xFC}},
    {936, "CP936", {0x81, 0xFE}},
    {949, "CP949", {0x81, 0xFE}},
    {950, "CP950", {0x81, 0xFE}},
    {1250, "CP1250", {}},
    {1251, "CP1251", {}},
    {1252, "CP1252", {}},
    {1253, "CP1253", {}},
    {1254, "CP1254", {}},
    {1255, "CP1255", {}},
    {1256, "CP1256", {}},
    {1257, "CP1257", {}},
    {1258, "CP1258", {}},
};

constexpr UINT westernCodePage = 1252;

// Language and modifier are compared as they stand with lowercased input, so rows must spell them
// in lowercase; the territory is lowercased at the comparison. A row with a null field must come
// after the narrower rows for its language, or it would hide them: zh_HK has to meet its 950 row
// before the general zh row gives 936.
struct LocaleCodePage {
    const char* language;
    const char* territory;  // null: any
    const char* modifier;   // null: any
    UINT codePage;
};

// The first row that matches wins; languages not listed are Western.
const LocaleCodePage localeCodePages[] = {
    {"zh", "TW", nullptr, 950}, {"zh", "HK", nullptr, 950}, {"zh", "MO", nullptr, 950},
    {"zh", nullptr, nullptr, 936}, {"ja", nullptr, nullptr, 932}, {"ko", nullptr, nullptr, 949},
    {"sr", nullptr, "latin", 1250}, {"sr", nullptr, nullptr, 1251},
    {"pl", nullptr, nullptr, 1250}, {"cs", nullptr, nullptr, 1250}, {"sk", nullptr, nullptr, 1250},
    {"hu", nullptr, nullptr, 1250}, {"sl", nullptr, nullptr, 1250}, {"hr", nullptr, nullptr, 1250},
    {"ro", nullptr, nullptr, 1250}, {"bs", nullptr, nullptr, 1250}, {"sq", nullptr, nullptr, 1250},
    {"ru", nullptr, nullptr, 1251}, {"uk", nullptr, nullptr, 1251}, {"bg", nullptr, nullptr, 1251},
    {"be", nullptr, nullptr, 1251}, {"mk", nullptr, nullptr, 1251}, {"kk", nullptr, nullptr, 1251},
    {"ky", nullptr, nullptr, 1251}, {"mn", nullptr, nullptr, 1251}, {"tt", nullptr, nullptr, 1251},
    {"el", nullptr, nullptr, 1253}, {"tr", nullptr, nullptr, 1254}, {"az", nullptr, nullptr, 1254},
    {"uz", nullptr, nullptr, 1254}, {"he", nullptr, nullptr, 1255}, {"iw", nullptr, nullptr, 1255},
    {"ar", nullptr, nullptr, 1256}, {"fa", nullptr, nullptr, 1256}, {"ur", nullptr, nullptr, 1256},
    {"lt", nullptr, nullptr, 1257}, {"lv", nullptr, nullptr, 1257}, {"et", nullptr, nullptr, 1257},
    {"vi", nullptr, nullptr, 1258}, {"th", nullptr, nullptr, 874},
};

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a plain char above 0x7F may be.
std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The locale in force for character handling, as POSIX ranks the variables.
std::string localeName() {
    // A variable that is set but empty counts as unset, so the next one in the list is tried.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return std::string();
}

// name is language[_territory][.codeset][@modifier]; C and POSIX fall to
// the default like any language without a row.
UINT codePageOfLocale(const std::string& name) {
    const std::string::size_type at = name.find('@');
    const std::string modifier = at == std::string::npos ? std::string() : lowered(name.substr(at + 1));
    // Cutting at whichever of the two marks comes first also handles a name without a codeset.
    // From sr_RS.UTF-8@latin this keeps sr_RS, and with the modifier latin the result is 1250;
    // without the modifier it is 1251.
    const std::string languageAndTerritory = name.substr(0, name.find_first_of(".@"));
    const std::string::size_type underscore = languageAndTerritory.find('_');
    // Without an underscore the position is npos, and substr then takes the whole text as the
    // language.
    const std::string language = lowered(languageAndTerritory.substr(0, underscore));
    const std::string territory =
        underscore == std::string::npos ? std::string() : lowered(languageAndTerritory.substr(underscore + 1));
    for (const LocaleCodePage& row : localeCodePages) {
        if (language == row.language && (!row.territory || territory == lowered(row.territory)) &&
            (!row.modifier || modifier == row.modifier)) {
            return row.codePage;
        }
    }
    return westernCodePage;
}

}  // namespace

// The result points into the static table, so the caller must not free it. An unlisted number
// gives null; CP_ACP is not resolved here.
const standin::CodePageInfo* standin::findCodePage(UINT number) {
    for (const CodePageInfo& codePage : codePages) {
        if (codePage.number == number) return &codePage;
    }
    return nullptr;
}

bool standin::isLeadByte(const CodePageInfo& codePage, unsigned char byte) {
    const BYTE* range = codePage.leadByteRanges;
    // The bounds test comes first because a completely filled list has no closing zero.
    for (; range < std::end(codePage.leadByteRanges) && range[0] != 0; range += 2) {
        if (byte >= range[0] && byte <= range[1]) return true;
    }
    return false;
}

// The environment is read anew on each call. Every number this can return has a row in codePages,
// so GetCPInfo finds an entry for CP_ACP.
UINT WINAPI GetACP(void) { return codePageOfLocale(localeName()); }

BOOL WINAPI GetCPInfo(UINT codePage, LPCPINFO info) {
    const standin::CodePageInfo* known = standin::findCodePage(codePage == CP_ACP ? GetACP() : codePage);
    if (!known || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Clearing the whole structure first leaves zeros behind the copied ranges, which end the list
    // for the caller.
    std::memset(info, 0, sizeof *info);
    info->MaxCharSize = known->leadByteRanges[0] != 0 ? 2 : 1;
    info->DefaultChar[0] = '?';
    static_assert(sizeof known->leadByteRanges <= sizeof info->LeadByte, "lead-byte ranges fit CPINFO");
    std::memcpy(info->LeadByte, known->leadByteRanges, sizeof known->leadByteRanges);
    return TRUE;
}
