/*
 * Turns a DoorStatus into one line of tab-separated fields and back. Encoding and decoding both
 * pass text through cleanValue, so a value can't break the field layout. Decoding refuses the
 * whole line on one bad number, but skips names it doesn't know.
 */
#include "door/door_status.hpp"

#include <charconv>

namespace zentar::door {

namespace {

// A value with every control code (tab and line ends included) made a blank,
// cut so that the line stays within its bound.
std::string cleanValue(std::string_view value) {
    // With a bound of 512 each text keeps at most 128 bytes; two of them leave 256 for the names
    // and numbers.
    std::string clean(value.substr(0, kMaxStatusLine / 4));
    for (char& c : clean) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
        // would be blanked too.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return clean;
}

// The number must fill the whole text: "12x" stops before the end and fails, as do an empty text
// and a value too large for Number.
template <typename Number>
bool readNumber(std::string_view text, Number& out) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, out);
    return error == std::errc() && at == end;
}

}  // namespace

std::string encodeDoorStatus(const DoorStatus& status) {
    std::string line = "node=" + std::to_string(status.node);
    line += "\tcaller=" + cleanValue(status.caller);
    line += "\ton=" + std::to_string(status.minutesOn);
    line += "\tleft=" + std::to_string(status.minutesLeft);
    if (status.balance) line += "\tbalance=" + std::to_string(*status.balance);
    line += "\tdoing=" + cleanValue(status.doing);
    line += status.sysopAttached ? "\tsysop=1\n" : "\tsysop=0\n";
    return line;
}

std::optional<DoorStatus> decodeDoorStatus(std::string_view line) {
    if (line.size() > kMaxStatusLine) return std::nullopt;
    DoorStatus status;
    bool nodeSeen = false;
    while (!line.empty()) {
        const std::size_t tab = line.find('\t');
        const std::string_view field = line.substr(0, tab);
        // The last field has no tab, and npos + 1 wraps to 0, so substr alone would return the
        // same line for ever.
        line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        const std::size_t equals = field.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view name = field.substr(0, equals);
        const std::string_view value = field.substr(equals + 1);
        bool good = true;
        if (name == "node") {
            good = readNumber(value, status.node);
            nodeSeen = good;
        } else if (name == "caller") {
            status.caller = cleanValue(value);
        } else if (name == "on") {
            good = readNumber(value, status.minutesOn);
        } else if (name == "left") {
            good = readNumber(value, status.minutesLeft);
        } else if (name == "balance") {
            std::int64_t balance = 0;
            good = readNumber(value, balance);
            status.balance = balance;
        } else if (name == "doing") {
            status.doing = cleanValue(value);
        } else if (name == "sysop") {
            // The line feed must be gone by now, since "1\n" would read as not attached.
            status.sysopAttached = value == "1";
        }
        if (!good) return std::nullopt;
    }
    if (!nodeSeen) return std::nullopt;
    return status;
}

}  // namespace zentar::door
