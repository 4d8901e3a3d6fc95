#include "support/text_lines.hpp"

namespace zentar::support {

TextLineReader::TextLineReader(std::string_view data) : data_(data) {
    // Ctrl-Z ends the data wherever it stands.
    if (const auto z = data_.find(kCtrlZ); z != std::string_view::npos) data_ = data_.substr(0, z);
}

bool TextLineReader::atEnd() const {
    return pos_ >= data_.size();
}

bool TextLineReader::next(std::string& line) {
    std::string_view view;
    const bool got = next(view);
    line.assign(view);
    return got;
}

bool TextLineReader::next(std::string_view& line) {
    line = {};
    if (atEnd()) return false;
    // The line ends at the first CR or LF: the next LF is looked for once and
    // kept (a file of CR line ends has none), the CR only before it.
    if (nextLf_ == std::string_view::npos || nextLf_ < pos_) {
        const std::size_t lf = data_.find('\n', pos_);
        nextLf_ = lf == std::string_view::npos ? data_.size() : lf;
    }
    const std::size_t cr = data_.substr(0, nextLf_).find('\r', pos_);
    const std::size_t stop = cr == std::string_view::npos ? nextLf_ : cr;
    line = data_.substr(pos_, std::min(stop - pos_, kShortStringMax));
    pos_ = stop;
    if (pos_ < data_.size()) {
        if (data_[pos_] == '\r' && pos_ + 1 < data_.size() && data_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
    }
    return true;
}

std::vector<std::string> textLines(std::string_view data) {
    TextLineReader reader(data);
    std::vector<std::string> lines;
    std::string line;
    while (reader.next(line))
        lines.push_back(line);
    return lines;
}

std::string textLine(std::string_view data, int n) {
    TextLineReader reader(data);
    std::string line;
    for (int i = 1; i <= n; ++i) {
        if (!reader.next(line)) return {};
    }
    return n >= 1 ? line : std::string{};
}

std::string shortString(std::string_view text) {
    return std::string(text.substr(0, std::min(text.size(), kShortStringMax)));
}

}  // namespace zentar::support
