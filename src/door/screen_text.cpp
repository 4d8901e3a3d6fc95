/*
 * Turns colour changes and text steps into bytes, and draws steps by gathering them into one
 * string per line, which goes out whole.
 */
#include "door/screen_text.hpp"

#include "door/output.hpp"

namespace zentar::door {

std::string colourBytes(const ColourChange& change) {
    std::string bytes;
    detail::putColourBytes(change, [&bytes](char c) { bytes += c; });
    return bytes;
}

std::string textBytes(std::span<const TextStep> steps) {
    std::string bytes;
    detail::putTextBytes(steps, [&bytes](char c) { bytes += c; });
    return bytes;
}

void drawText(Output& out, std::span<const TextStep> steps) {
    std::string line;
    for (const TextStep& step : steps) {
        // A line end with nothing gathered still writes an empty line.
        if (step.kind == TextStep::Kind::kLineEnd) {
            writeLine(out, line);
            line.clear();
        } else if (step.kind == TextStep::Kind::kText || out.call.ansiEnabled) {
            line += textBytes({&step, 1});
        }
    }
    // Text after the last line end goes out without CR LF, so the cursor stays behind it.
    if (!line.empty()) writeText(out, line);
}

}  // namespace zentar::door
