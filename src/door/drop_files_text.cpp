/*
 * Reads typed values out of text data from front to back. TextFieldReader holds a view of bytes it
 * does not own and a position in them; text and skipRestOfLine put a fresh support::TextLineReader
 * on what is left and advance by what it consumed. Numbers pass through readToken, which isolates
 * a token and hands it to the parsers above. A bad token gives 0 and sets a flag that stays set,
 * so a caller can read every field and ask failed() once at the end.
 */
#include "door/drop_files_text.hpp"

#include "platform/ascii.hpp"
#include "support/text_lines.hpp"

namespace zentar::door {

namespace {

constexpr std::size_t kMaxTokenLength = 32;

int hexValue(char c) {
    if (platform::isAsciiDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// The whole part of "digits.digits" (with an optional sign), if the token is one.
std::optional<std::int32_t> parseWholePart(std::string_view token) {
    const std::size_t point = token.find('.');
    if (point == std::string_view::npos) return std::nullopt;
    const std::string_view whole = token.substr(0, point);
    const std::string_view fraction = token.substr(point + 1);
    for (const char c : fraction) {
        if (!platform::isAsciiDigit(c)) return std::nullopt;
    }
    // A hexadecimal number has no fraction, so "$10.5" is refused. An empty fraction passes
    // ("2700." is 2700), but an empty whole part does not (".5").
    if (whole.find('$') != std::string_view::npos) return std::nullopt;
    return parseWholeNumber(whole);
}

}  // namespace

std::optional<std::int32_t> parseWholeNumber(std::string_view token) {
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    if (i < token.size() && token[i] == '$') {
        ++i;
        if (i == token.size()) return std::nullopt;
        std::uint64_t value = 0;
        for (; i < token.size(); ++i) {
            const int digit = hexValue(token[i]);
            if (digit < 0) return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(digit);
            // Checked after each digit, so the 64-bit value cannot overflow however long the token
            // is.
            if (value > 0xFFFFFFFFu) return std::nullopt;
        }
        std::uint32_t bits = static_cast<std::uint32_t>(value);
        // Negated as unsigned, where wrapping is defined: "-$1" becomes $FFFFFFFF, which is -1.
        if (negative) bits = 0u - bits;
        return static_cast<std::int32_t>(bits);
    }
    if (i == token.size()) return std::nullopt;
    std::int64_t value = 0;
    // The negative side reaches one further, so "-2147483648" is accepted and "2147483648" is not.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    for (; i < token.size(); ++i) {
        if (!platform::isAsciiDigit(token[i])) return std::nullopt;
        value = value * 10 + (token[i] - '0');
        if (value > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

TextFieldReader::TextFieldReader(std::string_view data) : data_(data) {
    // Cut here once because readToken scans data_ itself and would pass over a Ctrl-Z (26) as one
    // more blank.
    if (const auto z = data_.find(support::kCtrlZ); z != std::string_view::npos) {
        data_ = data_.substr(0, z);
    }
}

std::string TextFieldReader::text() {
    support::TextLineReader lines(data_.substr(pos_));
    std::string line;
    lines.next(line);
    pos_ += lines.position();
    return line;
}

void TextFieldReader::skipLines(int count) {
    for (int i = 0; i < count; ++i) {
        skipRestOfLine();
    }
}

void TextFieldReader::skipRestOfLine() {
    support::TextLineReader lines(data_.substr(pos_));
    std::string rest;
    lines.next(rest);
    pos_ += lines.position();
}

std::int32_t TextFieldReader::number(Decimals decimals) {
    return readToken(true, decimals);
}

std::int32_t TextFieldReader::numberOnThisLine() {
    return readToken(false, Decimals::refused);
}

std::int32_t TextFieldReader::readToken(bool crossLines, Decimals decimals) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data_[i]); };
    while (pos_ < data_.size() && byte(pos_) <= 32 && (crossLines || !isLineEnd(data_[pos_]))) {
        ++pos_;
    }
    if (pos_ == data_.size()) return 0;
    const std::size_t start = pos_;
    while (pos_ < data_.size() && byte(pos_) > 32 && pos_ - start < kMaxTokenLength) {
        ++pos_;
    }
    const std::string_view token = data_.substr(start, pos_ - start);
    // Needed for an empty token too: the position then stands on the line end, and this consumes
    // it.
    skipRestOfLine();
    if (token.empty()) return 0;  // a blank line, when the token must be on it
    std::optional<std::int32_t> value = parseWholeNumber(token);
    if (!value && decimals == Decimals::wholePart) value = parseWholePart(token);
    if (!value) {
        failed_ = true;
        return 0;
    }
    return *value;
}

int TextFieldReader::portCharacter() {
    const std::string line = text();
    if (line.size() < 4 || !platform::isAsciiDigit(line[3])) return 0;
    return line[3] - '0';
}

bool TextFieldReader::flag(std::string_view on) {
    return text() == on;
}

}  // namespace zentar::door
