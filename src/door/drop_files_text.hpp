#pragma once
// Reading the values of a text drop file (and of the door configuration file) in
// line order, the way a BBS writes them: each value is a text line, a number, a
// port character or a flag, and each read moves on past its line. Lines are what
// support::TextLineReader says they are (CR LF, CR or LF; Ctrl-Z ends the data).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zentar::door {

// A whole number as the door's files write it: an optional + or - sign, then
// decimal digits, or a dollar sign and hexadecimal digits; nothing else, and it
// must fit in 32 bits (a hexadecimal number is a 32-bit pattern, $FFFFFFFF is -1).
std::optional<std::int32_t> parseWholeNumber(std::string_view token);

// The low 16 bits of `value`, as the 16-bit fields of DoorCall keep a number.
constexpr std::int16_t low16(std::int32_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

// `value` held within the 16-bit field (a count of minutes): a number above the
// largest the field takes is that largest, never a wrap into the negative.
constexpr std::int16_t held16(std::int32_t value) {
    return static_cast<std::int16_t>(value > 32767 ? 32767 : value < -32768 ? -32768 : value);
}

class TextFieldReader {
  public:
    // `data` (the file's bytes) must outlive the reader. Data ends at a Ctrl-Z.
    explicit TextFieldReader(std::string_view data);
    explicit TextFieldReader(const char* data) : TextFieldReader(std::string_view(data)) {}
    explicit TextFieldReader(std::string&&) = delete;  // would not outlive the reader

    // The next line whole, up to 255 characters (the rest of a longer line is
    // skipped), nothing trimmed. Past the end: empty text.
    std::string text();

    // Skips `count` lines whole.
    void skipLines(int count);

    // How a number may be written.
    enum class Decimals {
        refused,    // digits only: "2700.00" is a failed read
        wholePart,  // "2700.00" reads as 2700: a decimal point and decimal digits
                    // after a decimal whole number are dropped
    };

    // A number: bytes up to 32 (blanks, tabs, other control characters) and line
    // ends are skipped, then the run of bytes above 32 that follows (at most 32 of
    // them) must be a whole number; the rest of its line is skipped. At the end of
    // the data it reads as 0. A token that is not a number reads as 0 and marks
    // the reader failed; reading goes on.
    std::int32_t number(Decimals decimals = Decimals::refused);

    // Like number(), but the token is looked for on the current line only: a blank
    // line reads as 0 and the next line is left for the next read.
    std::int32_t numberOnThisLine();

    // The fourth character of the next line taken as a digit (the 1 of COM1:):
    // 0 to 9 for the digits, 0 for any other character or a line shorter than four.
    int portCharacter();

    // The next line compared whole and exactly, letter case included, with `on`.
    bool flag(std::string_view on);

    // True once any number read has failed.
    bool failed() const { return failed_; }

  private:
    std::int32_t readToken(bool crossLines, Decimals decimals);
    void skipRestOfLine();

    std::string_view data_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace zentar::door
