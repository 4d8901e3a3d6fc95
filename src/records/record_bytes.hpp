#pragma once
// Field-by-field encoding of the on-disk records: little-endian numbers, the
// 256-byte ShortString field (length byte, then up to 255 characters) and the
// four-word date the player and cycle records share. Offsets are the caller's;
// REQUIRES: every field lies inside the span.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.hpp"

namespace zentar::records {

inline constexpr std::size_t kShortStringFieldSize = 256;
inline constexpr std::size_t kDateFieldSize = 8;

// A date as the records keep it: four 16-bit words.
struct RecordDate {
    std::uint16_t year = 0;       // four digits
    std::uint16_t month = 0;      // 1 to 12
    std::uint16_t day = 0;        // 1 to 31
    std::uint16_t dayOfWeek = 0;  // 0 Sunday to 6 Saturday
    bool operator==(const RecordDate&) const = default;
};

inline RecordDate recordDate(const platform::Date& d) {
    return {static_cast<std::uint16_t>(d.year), static_cast<std::uint16_t>(d.month),
            static_cast<std::uint16_t>(d.day), static_cast<std::uint16_t>(d.dayOfWeek)};
}

inline std::uint16_t getU16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint32_t getU32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline std::int32_t getI32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int32_t>(getU32(b, at));
}

inline void putU16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void putU32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void putI32(std::span<std::uint8_t> b, std::size_t at, std::int32_t v) {
    putU32(b, at, static_cast<std::uint32_t>(v));
}

// The text of a ShortString field; the bytes beyond its length are not read.
inline std::string getShortString(std::span<const std::uint8_t> b, std::size_t at) {
    const std::size_t length = b[at];
    return std::string(reinterpret_cast<const char*>(b.data() + at + 1), length);
}

// Writes `text` cut to 255 characters; the unused bytes of the field become 0.
inline void putShortString(std::span<std::uint8_t> b, std::size_t at, std::string_view text) {
    const std::size_t length = std::min<std::size_t>(text.size(), kShortStringFieldSize - 1);
    b[at] = static_cast<std::uint8_t>(length);
    for (std::size_t i = 0; i + 1 < kShortStringFieldSize; ++i)
        b[at + 1 + i] = i < length ? static_cast<std::uint8_t>(text[i]) : 0;
}

inline RecordDate getDate(std::span<const std::uint8_t> b, std::size_t at) {
    return {getU16(b, at), getU16(b, at + 2), getU16(b, at + 4), getU16(b, at + 6)};
}

inline void putDate(std::span<std::uint8_t> b, std::size_t at, const RecordDate& d) {
    putU16(b, at, d.year);
    putU16(b, at + 2, d.month);
    putU16(b, at + 4, d.day);
    putU16(b, at + 6, d.dayOfWeek);
}

}  // namespace zentar::records
