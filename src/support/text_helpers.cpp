/*
 * Conversions that share no state; textToInt reports malformed or out-of-range text only as 0,
 * which a caller cannot tell from a written zero.
 */
#include "support/text_helpers.hpp"

#include <limits>

#include "platform/ascii.hpp"

namespace zentar::support {

std::string intToText(std::int32_t value) {
    return std::to_string(value);
}

std::int32_t textToInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    // Only one sign is taken: in "+-5" the minus is left to the digit loops, which give 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == text.size()) return 0;
    if (base == 10) {
        // A decimal number of up to nine digits, the common case, cannot pass the
        // limit: read in one pass. Anything else is read below.
        std::int32_t value = 0;
        // A separate index, so that the general loop starts again from the first digit when this
        // pass stops early.
        std::size_t j = i;
        for (; j < text.size() && j - i < 9 && platform::isAsciiDigit(text[j]); ++j)
            value = value * 10 + (text[j] - '0');
        if (j == text.size()) return negative ? -value : value;
    }
    // The magnitude may reach 2^31 for the most negative number.
    const std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + negative;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (platform::isAsciiDigit(c))
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0) return 0;
        magnitude = magnitude * base + digit;
        // Checked after each digit, so the 64-bit product cannot overflow however long the text;
        // "$FFFFFFFF" gives 0, not -1.
        if (magnitude > limit) return 0;
    }
    // Negated while still 64 bits wide, since 2147483648 has no positive 32-bit form.
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::string dateText(platform::Clock& clock) {
    const platform::Date today = clock.today();
    auto twoDigits = [](int n) {
        std::string s = std::to_string(n);
        return s.size() < 2 ? "0" + s : s;
    };
    const std::string year = std::to_string(today.year);
    // 1993 gives "93" by its third and fourth digits; a shorter year such as 7 gives "07".
    return twoDigits(today.month) + "-" + twoDigits(today.day) + "-" +
           (year.size() >= 4 ? year.substr(2, 2) : twoDigits(today.year % 100));
}

std::string withoutControlCharacters(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Without the cast, bytes from 128 up would be negative where char is signed, and become
        // '?' too.
        if (static_cast<unsigned char>(c) < 32) c = '?';
    }
    return out;
}

}  // namespace zentar::support
