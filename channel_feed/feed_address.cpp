#include "feed_address.h"

#include <cstring>

std::optional<std::size_t> find_feed_address(std::string_view page_text) {
    if (page_text.size() < feed_marker.size()) {
        return std::nullopt;
    }
    // Scan downward for the marker's first character with memrchr, then compare
    // the rest; the first full match is the one that starts furthest in.
    const char* const text = page_text.data();
    std::size_t end = page_text.size() - feed_marker.size() + 1;  // candidates lie below
    while (end > 1) {
        const void* hit = memrchr(text + 1, feed_marker[0], end - 1);
        if (hit == nullptr) {
            break;
        }
        const auto k = static_cast<std::size_t>(static_cast<const char*>(hit) - text);
        if (std::memcmp(text + k, feed_marker.data(), feed_marker.size()) == 0) {
            const bool window_inside =
                k >= feed_chars_before_marker && page_text.size() - k >= feed_address_length - feed_chars_before_marker;
            if (!window_inside) {
                return std::nullopt;
            }
            return k;
        }
        end = k;
    }
    return std::nullopt;
}
