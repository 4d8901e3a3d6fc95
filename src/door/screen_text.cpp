#include "door/screen_text.hpp"

#include <cstdlib>

#include "door/output.hpp"

namespace zentar::door {

void detail::outOfRange() {
    // Only a table made at run time gets here: the steps are not what this takes.
    std::abort();
}

void drawText(Output& out, std::span<const TextStep> steps) {
    std::string line;
    for (const TextStep& step : steps) {
        if (step.kind == TextStep::Kind::kLineEnd) {
            writeLine(out, line);
            line.clear();
        } else if (step.kind == TextStep::Kind::kText || out.call.ansiEnabled) {
            line += textBytes({&step, 1});
        }
    }
    if (!line.empty()) writeText(out, line);
}

}  // namespace zentar::door
