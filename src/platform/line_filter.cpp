/*
 * Runs a line's traffic through a byte filter in both directions. Received bytes are decoded into
 * the caller's buffer, and replies the filter makes are sent back at once; outgoing bytes are
 * encoded first. Both paths share pending_, the encoded bytes still owed to the inner line, which
 * go out before anything new.
 */
#include "platform/line_filter.hpp"

#include <algorithm>
#include <vector>

namespace zentar::platform {

FilteredLine::FilteredLine(std::unique_ptr<Line> inner, std::unique_ptr<ByteFilter> filter)
    : inner_(std::move(inner)), filter_(std::move(filter)) {
    sendReplies();
}

void FilteredLine::sendReplies() {
    replies_.clear();
    filter_->takeReplies(replies_);
    if (replies_.empty()) return;
    // Replies queue behind a half-sent conversion, so they cannot split it; a batch that would
    // pass the limit is dropped whole.
    if (pending_.size() + replies_.size() <= kMaxOwedReplyBytes) pending_ += replies_;
    pending_.erase(0, inner_->send(pending_));
}

std::size_t FilteredLine::receive(char* buffer, std::size_t max) {
    const std::size_t n = inner_->receive(buffer, max);
    if (n == 0) return 0;
    std::string decoded;
    filter_->fromCaller(std::string_view(buffer, n), decoded);
    sendReplies();
    const std::size_t kept = std::min(decoded.size(), max);
    decoded.copy(buffer, kept);
    return kept;
}

std::size_t FilteredLine::send(std::string_view bytes) {
    if (!pending_.empty()) {
        const std::size_t taken = inner_->send(pending_);
        pending_.erase(0, taken);
        if (!pending_.empty()) return 0;
    }
    encoded_.clear();
    std::vector<std::size_t> ends;  // ends[i]: encoded length once byte i is in
    ends.reserve(bytes.size());
    for (const char c : bytes) {
        filter_->toCaller(c, encoded_);
        ends.push_back(encoded_.size());
    }
    const std::size_t taken = inner_->send(encoded_);
    // The input bytes whose whole conversion went out, and one more whose
    // conversion went out in part: its rest waits in pending_.
    const auto whole = std::upper_bound(ends.begin(), ends.end(), taken);
    // With ends {1, 3} and taken 2, count and wholeEnd are both 1; the third encoded byte goes to
    // pending_ and the call returns 2.
    std::size_t count = static_cast<std::size_t>(whole - ends.begin());
    const std::size_t wholeEnd = count == 0 ? 0 : ends[count - 1];
    if (taken > wholeEnd) {
        pending_.assign(encoded_, taken, ends[count] - taken);
        ++count;
    }
    return count;
}

}  // namespace zentar::platform
