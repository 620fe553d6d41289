#include "feed_address.h"

#include <cstring>

namespace {

static_assert(feed_address_length - feed_address_prefix.size() == 22, "the 22 characters after UC");

bool is_channel_id_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Whether the window of the marker at `k` lies inside the page text and is
// a feed address that ends where the page's channel id ends.
bool is_feed_address_at(std::string_view page_text, std::size_t k) {
    if (k < feed_chars_before_marker || page_text.size() - k < feed_address_length - feed_chars_before_marker) {
        return false;
    }
    const std::string_view window = page_text.substr(k - feed_chars_before_marker, feed_address_length);
    if (window.substr(0, feed_address_prefix.size()) != feed_address_prefix) {
        return false;
    }
    for (const char c : window.substr(feed_address_prefix.size())) {
        if (!is_channel_id_char(c)) {
            return false;
        }
    }
    const std::size_t after = k - feed_chars_before_marker + feed_address_length;
    return after == page_text.size() || !is_channel_id_char(page_text[after]);
}

}  // namespace

std::optional<std::size_t> find_feed_address(std::string_view page_text) {
    if (page_text.size() < feed_marker.size()) {
        return std::nullopt;
    }
    // Scan downward for the marker's first character with memrchr, then compare
    // the rest; the first full match with a feed address around it is taken.
    const char* const text = page_text.data();
    std::size_t end = page_text.size() - feed_marker.size() + 1;  // candidates lie below
    while (end > 1) {
        const void* hit = memrchr(text + 1, feed_marker[0], end - 1);
        if (hit == nullptr) {
            break;
        }
        const auto k = static_cast<std::size_t>(static_cast<const char*>(hit) - text);
        if (std::memcmp(text + k, feed_marker.data(), feed_marker.size()) == 0 && is_feed_address_at(page_text, k)) {
            return k;
        }
        end = k;
    }
    return std::nullopt;
}
