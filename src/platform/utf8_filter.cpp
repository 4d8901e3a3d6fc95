#include "platform/utf8_filter.hpp"

#include "platform/cp437.hpp"

namespace zentar::platform {

namespace {

constexpr char kNoForm = '?';

// The length of the UTF-8 character that `lead` starts; 0 for a byte that starts
// none (a continuation byte or an invalid lead).
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

char cp437Of(std::string_view sequence) {
    std::size_t at = 0;
    const auto cp437 = unicodeToCp437(decodeUtf8(sequence, at));
    return cp437 ? static_cast<char>(*cp437) : kNoForm;
}

}  // namespace

void Utf8Filter::fromCaller(std::string_view in, std::string& out) {
    for (const char c : in) {
        const auto b = static_cast<unsigned char>(c);
        if (!begun_.empty()) {
            if (isContinuation(b)) {
                begun_ += c;
                if (begun_.size() == sequenceLength(static_cast<unsigned char>(begun_[0]))) {
                    out += cp437Of(begun_);
                    begun_.clear();
                }
                continue;
            }
            begun_.clear();  // cut short: dropped, and this byte starts afresh
        }
        const std::size_t length = sequenceLength(b);
        if (length == 1) {
            out += c;
        } else if (length == 0) {
            out += kNoForm;
        } else {
            begun_ = std::string(1, c);
        }
    }
}

void Utf8Filter::toCaller(char byte, std::string& out) {
    const auto b = static_cast<unsigned char>(byte);
    if (b < 0x80) {
        out += byte;
    } else {
        appendCp437AsUtf8(out, b);
    }
}

}  // namespace zentar::platform
