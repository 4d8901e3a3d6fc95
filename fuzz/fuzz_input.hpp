#pragma once
// What the fuzz targets share: splitting one input into the several files a
// parser reads, and a check that stops the run on a broken rule (libFuzzer
// saves the input that broke it).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace zentar::fuzz {

// Between the parts of an input made of several files (the seed corpus puts it
// there; the fuzzer learns it from the seeds).
inline constexpr std::string_view kPartMarker = "\n--8<--\n";

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The part before the first marker and the part after it (empty without one).
inline std::pair<std::string_view, std::string_view> splitParts(std::string_view input) {
    const std::size_t at = input.find(kPartMarker);
    if (at == std::string_view::npos) return {input, {}};
    return {input.substr(0, at), input.substr(at + kPartMarker.size())};
}

// What a line filter makes of `data` arriving in pieces: a length byte, then that
// many bytes (fewer at the end), again and again. Each piece must give no more
// bytes than it had, as the line's reader requires of every filter.
template <typename Filter>
std::string fromCallerInPieces(Filter& filter, const std::uint8_t* data, std::size_t size);

// Stops the run with `what` when `rule` does not hold.
inline void require(bool rule, const char* what) {
    if (rule) return;
    std::fprintf(stderr, "broken rule: %s\n", what);
    std::abort();
}

template <typename Filter>
std::string fromCallerInPieces(Filter& filter, const std::uint8_t* data, std::size_t size) {
    std::string door;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = data[at++];
        const std::size_t piece = length < size - at ? length : size - at;
        std::string out;
        filter.fromCaller(asText(data + at, piece), out);
        require(out.size() <= piece, "a piece gives no more bytes than it had");
        door += out;
        at += piece;
    }
    return door;
}

}  // namespace zentar::fuzz
