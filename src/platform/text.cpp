// The ANSI string calls: lstrcpyA, lstrcpynA, lstrlenA and wsprintfA.
//
// wsprintfA is written here rather than passed to vsnprintf because it is
// a smaller language: %c %d %i %u %x %X %s and %% with the flags '-', '0'
// and '#', a width, a precision and the size prefixes 'l' and 'h'; no
// floating point; any other conversion letter stands for itself; and the
// output stops at 1024 bytes with the terminator, as on Windows.
#include <cstdarg>
#include <cstring>
#include <string>

#include "standin_internal.h"

namespace {

// The terminator counts towards the limit, so at most 1023 characters are stored and index 1023
// stays free for the zero that finish writes.
constexpr std::size_t wsprintfLimit = 1024;

// Each character passes through put(char), so the limit is tested in one place. Text beyond it is
// dropped silently, while later conversions still run and take their arguments.
class FormatOutput {
public:
    explicit FormatOutput(char* buffer) : buffer_(buffer) {}

    void put(char c) {
        if (length_ < wsprintfLimit - 1) buffer_[length_++] = c;
    }
    void put(const char* text, std::size_t count) {
        for (std::size_t index = 0; index < count; ++index) put(text[index]);
    }
    void repeat(char c, std::size_t count) {
        for (std::size_t index = 0; index < count; ++index) put(c);
    }
    // Gives the number of characters stored, without the terminator; for output that was cut this
    // is 1023, not the full length.
    int finish() {
        buffer_[length_] = '\0';
        return static_cast<int>(length_);
    }

private:
    char* buffer_;
    std::size_t length_ = 0;
};

// One parsed conversion, built afresh for each '%' so no flag carries over. A width of 0 means no
// padding, but a precision of 0 has its own meaning ("%.0s" prints nothing), hence the separate
// hasPrecision.
struct Conversion {
    bool leftAlign = false;
    bool zeroPad = false;
    bool alternate = false;
    std::size_t width = 0;
    bool hasPrecision = false;
    std::size_t precision = 0;
    bool shortValue = false;
    bool longValue = false;
};

// prefix, then body, padded to the width: on the right when left-aligned,
// else with zeros between prefix and body when asked, else with blanks.
void putPadded(FormatOutput& output, const Conversion& conversion, const std::string& prefix,
               const char* body, std::size_t bodyLength) {
    const std::size_t length = prefix.size() + bodyLength;
    // The comparison guards an unsigned subtraction: width 3 with 5 characters would otherwise
    // wrap to a huge padding. Text wider than the width is never cut here.
    const std::size_t padding = conversion.width > length ? conversion.width - length : 0;
    // Tested before zeroPad, so '-' wins when both flags are given.
    if (conversion.leftAlign) {
        output.put(prefix.data(), prefix.size());
        output.put(body, bodyLength);
        output.repeat(' ', padding);
    } else if (conversion.zeroPad) {
        // The sign or "0x" must precede the zeros: -42 under "%06d" has 3 characters and 3 of
        // padding, giving "-00042".
        output.put(prefix.data(), prefix.size());
        output.repeat('0', padding);
        output.put(body, bodyLength);
    } else {
        output.repeat(' ', padding);
        output.put(prefix.data(), prefix.size());
        output.put(body, bodyLength);
    }
}

void putNumber(FormatOutput& output, Conversion conversion, unsigned long magnitude, bool negative,
               unsigned base, bool upperCase) {
    const char* digitSet = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string digits;
    // Digits come out lowest first, so each goes in at the front. The body runs at least once, so
    // zero prints "0" even with a precision of 0.
    do {
        digits.insert(digits.begin(), digitSet[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    if (conversion.hasPrecision) {
        // Precision is a minimum digit count that leaves out the sign, and it turns zero padding
        // off: 42 under "%08.5d" becomes three blanks and "00042".
        if (digits.size() < conversion.precision) digits.insert(0, conversion.precision - digits.size(), '0');
        conversion.zeroPad = false;
    }
    std::string prefix = negative ? "-" : "";
    // Added for zero too, and counted in the width: 255 under "%#06x" gives "0x00ff". Decimal
    // output ignores '#'.
    if (conversion.alternate && base == 16) prefix += upperCase ? "0X" : "0x";
    putPadded(output, conversion, prefix, digits.data(), digits.size());
}

// Precision is a maximum here, applied to "(null)" as well. The whole text is measured first, so
// it must be terminated even when a precision is given.
void putString(FormatOutput& output, Conversion conversion, const char* text) {
    if (!text) text = "(null)";
    std::size_t length = std::strlen(text);
    if (conversion.hasPrecision && length > conversion.precision) length = conversion.precision;
    conversion.zeroPad = false;
    putPadded(output, conversion, "", text, length);
}

// Advances the caller's cursor to the first character that is not a digit. Without digits it gives
// 0, so "%.s" means precision 0.
std::size_t readNumber(const char*& cursor) {
    std::size_t value = 0;
    while (*cursor >= '0' && *cursor <= '9') value = value * 10 + static_cast<std::size_t>(*cursor++ - '0');
    return value;
}

}  // namespace

LPSTR WINAPI lstrcpyA(LPSTR destination, LPCSTR source) {
    if (!destination || !source) return nullptr;
    return std::strcpy(destination, source);
}

// maxLength includes the terminator: 4 turns "abcdef" into "abc", and 1 gives an empty string.
LPSTR WINAPI lstrcpynA(LPSTR destination, LPCSTR source, int maxLength) {
    if (!destination || !source) return nullptr;
    // Nothing is written in this case, not even a terminator.
    if (maxLength <= 0) return destination;
    int length = 0;
    while (length < maxLength - 1 && source[length] != '\0') {
        destination[length] = source[length];
        ++length;
    }
    destination[length] = '\0';
    return destination;
}

int WINAPI lstrlenA(LPCSTR text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    FormatOutput output(buffer);
    va_list arguments;
    va_start(arguments, format);
    for (const char* cursor = format; *cursor != '\0';) {
        if (*cursor != '%') {
            output.put(*cursor++);
            continue;
        }
        ++cursor;
        Conversion conversion;
        // Flags may come in any order and repeat. Leading zeros are all taken here, so the width
        // starts at a nonzero digit.
        for (;; ++cursor) {
            if (*cursor == '-') {
                conversion.leftAlign = true;
            } else if (*cursor == '0') {
                conversion.zeroPad = true;
            } else if (*cursor == '#') {
                conversion.alternate = true;
            } else {
                break;
            }
        }
        conversion.width = readNumber(cursor);
        if (*cursor == '.') {
            ++cursor;
            conversion.hasPrecision = true;
            conversion.precision = readNumber(cursor);
        }
        // Only one prefix is read: in "%lld" the second 'l' becomes the conversion letter and the
        // 'd' is plain text.
        if (*cursor == 'l') {
            conversion.longValue = true;
            ++cursor;
        } else if (*cursor == 'h') {
            conversion.shortValue = true;
            ++cursor;
        }
        const char type = *cursor;
        // A format that ends inside a conversion prints nothing for it; stopping here also keeps
        // the cursor from passing the terminator.
        if (type == '\0') break;
        ++cursor;
        switch (type) {
        case 'd':
        case 'i': {
            long value = conversion.longValue ? va_arg(arguments, long) : va_arg(arguments, int);
            // A short arrives promoted to int, so it is fetched as one and narrowed afterwards:
            // 70000 under "%hd" prints 4464.
            if (conversion.shortValue) value = static_cast<short>(value);
            // Negating as unsigned keeps the lowest long defined, since its magnitude does not fit
            // in a long.
            const unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value)
                                                      : static_cast<unsigned long>(value);
            putNumber(output, conversion, magnitude, value < 0, 10, false);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            unsigned long value = conversion.longValue ? va_arg(arguments, unsigned long)
                                                       : va_arg(arguments, unsigned int);
            if (conversion.shortValue) value = static_cast<unsigned short>(value);
            putNumber(output, conversion, value, false, type == 'u' ? 10 : 16, type == 'X');
            break;
        }
        case 'c': {
            const char character = static_cast<char>(va_arg(arguments, int));
            conversion.zeroPad = false;
            putPadded(output, conversion, "", &character, 1);
            break;
        }
        case 's':
            putString(output, conversion, va_arg(arguments, const char*));
            break;
        // "%%" ends up here as well. No argument is taken, and flags, width and precision have no
        // effect.
        default:
            output.put(type);
            break;
        }
    }
    va_end(arguments);
    return output.finish();
}
