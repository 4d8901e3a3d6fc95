#pragma once
// Splitting the bytes of a text file into lines: the one place where the program
// decides what a line is. A line ends at CR LF, at CR alone or at LF alone (files
// edited on Linux end their lines with LF); Ctrl-Z ends the data. A line longer
// than 255 characters is cut to its first 255 and the rest of it is skipped, as a
// ShortString read would.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zentar::support {

inline constexpr std::size_t kShortStringMax = 255;
inline constexpr char kCtrlZ = 26;

class TextLineReader {
  public:
    // `data` must outlive the reader.
    explicit TextLineReader(std::string_view data);

    // Reads the next line into `line` (without its line end). Past the end of the
    // data, gives an empty line and returns false.
    bool next(std::string& line);
    // The same, as a view into the data.
    bool next(std::string_view& line);

    // True when no more characters are left (end of the bytes or Ctrl-Z).
    bool atEnd() const;

    // Position of the next unread byte.
    std::size_t position() const { return pos_; }

  private:
    std::string_view data_;
    std::size_t pos_ = 0;
    std::size_t nextLf_ =
        std::string_view::npos;  // where the next LF stands (the end when none), once known
};

// True when `data` holds at least one line, as a reader over it would find; it
// looks at the first byte only, where a reader first looks for a Ctrl-Z in all.
inline bool hasTextLines(std::string_view data) {
    return !data.empty() && data.front() != kCtrlZ;
}

// Every line of `data`, as a reader over it gives them.
std::vector<std::string> textLines(std::string_view data);

// Line `n` (counted from 1) of `data`; empty past the end, and for n below 1.
std::string textLine(std::string_view data, int n);

// Cuts `text` to a ShortString's 255 characters.
std::string shortString(std::string_view text);

}  // namespace zentar::support
