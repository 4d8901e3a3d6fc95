#include "platform/utf8_line.hpp"

#include <vector>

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

}  // namespace

Utf8Line::Utf8Line(std::unique_ptr<Line> inner) : inner_(std::move(inner)) {}

std::size_t Utf8Line::receive(char* buffer, std::size_t max) {
    sendUnfinished();
    if (max == 0) return 0;
    std::size_t out = 0;
    // Each decoded byte uses up at least one received byte, so holding no more
    // than `max` undecoded bytes keeps the result within `max`. A character that
    // has only begun to arrive is read on (it may be all there already).
    for (int reads = 0; out == 0 && reads < 4; ++reads) {
        const bool begun = !undecoded_.empty();
        const std::size_t room = undecoded_.size() < max ? max - undecoded_.size() : begun ? 1 : 0;
        std::string raw(room, '\0');
        raw.resize(inner_->receive(raw.data(), room));
        undecoded_ += raw;
        out = decode(buffer, max);
        if (raw.empty()) break;
    }
    return out;
}

std::size_t Utf8Line::decode(char* buffer, std::size_t max) {
    std::size_t out = 0;
    std::size_t pos = 0;
    while (pos < undecoded_.size() && out < max) {
        const auto lead = static_cast<unsigned char>(undecoded_[pos]);
        const std::size_t length = sequenceLength(lead);
        if (length <= 1) {
            buffer[out++] = length == 1 ? static_cast<char>(lead) : kNoForm;
            ++pos;
            continue;
        }
        std::size_t have = 1;
        while (have < length && pos + have < undecoded_.size() &&
               isContinuation(static_cast<unsigned char>(undecoded_[pos + have])))
            ++have;
        if (have < length && pos + have == undecoded_.size()) break;  // the rest is coming
        if (have < length) {  // cut short by a byte that does not belong to it
            buffer[out++] = kNoForm;
            pos += have;
            continue;
        }
        std::size_t at = 0;
        const char32_t c = decodeUtf8(std::string_view(undecoded_).substr(pos, length), at);
        const auto cp437 = unicodeToCp437(c);
        buffer[out++] = cp437 ? static_cast<char>(*cp437) : kNoForm;
        pos += length;
    }
    undecoded_.erase(0, pos);
    return out;
}

bool Utf8Line::sendUnfinished() {
    if (unsentTail_.empty()) return true;
    unsentTail_.erase(0, inner_->send(unsentTail_));
    return unsentTail_.empty();
}

std::size_t Utf8Line::send(std::string_view bytes) {
    if (!sendUnfinished()) return 0;
    std::string utf8;
    utf8.reserve(bytes.size() * 3);
    std::vector<std::size_t> formEnds;  // where each byte's form ends in `utf8`
    formEnds.reserve(bytes.size());
    for (const char b : bytes) {
        const auto byte = static_cast<unsigned char>(b);
        if (byte < 0x80) {
            utf8 += b;
        } else {
            appendCp437AsUtf8(utf8, byte);
        }
        formEnds.push_back(utf8.size());
    }
    const std::size_t sent = inner_->send(utf8);
    std::size_t taken = 0;
    while (taken < formEnds.size() && formEnds[taken] <= sent)
        ++taken;
    if (taken < formEnds.size() && (taken == 0 ? 0 : formEnds[taken - 1]) < sent) {
        // A form cut short: its byte is taken, the rest of the form goes out next.
        unsentTail_ = utf8.substr(sent, formEnds[taken] - sent);
        ++taken;
    }
    return taken;
}

bool Utf8Line::waitWritable(int timeoutMs) {
    const bool writable = inner_->waitWritable(timeoutMs);
    if (writable) sendUnfinished();
    return writable;
}

}  // namespace zentar::platform
