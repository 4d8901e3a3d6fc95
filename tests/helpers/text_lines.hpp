#pragma once
// A program's text output, or a text file, as its lines (without the line feeds).

#include <sstream>
#include <string>
#include <vector>

namespace zentar::helpers {

inline std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

}  // namespace zentar::helpers
