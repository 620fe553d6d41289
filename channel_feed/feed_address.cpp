#include "feed_address.h"

#include <cstring>

namespace {

constexpr std::size_t channel_id_length = 24;  // "UC" and 22 characters
static_assert(feed_address_length - feed_address_prefix.size() == channel_id_length - 2);

// The page's own addresses, as its canonical link may give them.
constexpr std::string_view site_addresses[] = {"https://www.youtube.com/", "http://www.youtube.com/"};
constexpr std::string_view channel_path = "channel/UC";

bool is_channel_id_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Whether the page text holds `text` at `at`. (No std::string_view::substr:
// its out-of-range throw would make the programs load libstdc++.)
bool holds_at(std::string_view page_text, std::size_t at, std::string_view text) {
    return at <= page_text.size() && page_text.size() - at >= text.size() &&
           std::memcmp(page_text.data() + at, text.data(), text.size()) == 0;
}

// Whether the `count` characters at `at` are channel id characters.
bool channel_id_chars_at(std::string_view page_text, std::size_t at, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!is_channel_id_char(page_text[at + i])) {
            return false;
        }
    }
    return true;
}

// Whether the window of the marker at `k` lies inside the page text and is
// a feed address that ends where the page's channel id ends.
bool is_feed_address_at(std::string_view page_text, std::size_t k) {
    if (k < feed_chars_before_marker || page_text.size() - k < feed_address_length - feed_chars_before_marker) {
        return false;
    }
    const std::size_t start = k - feed_chars_before_marker;
    const std::size_t after = start + feed_address_length;
    return holds_at(page_text, start, feed_address_prefix) &&
           channel_id_chars_at(page_text, start + feed_address_prefix.size(),
                               feed_address_length - feed_address_prefix.size()) &&
           (after == page_text.size() || !is_channel_id_char(page_text[after]));
}

// What the page's first canonical link says the page is: nullopt when it
// has none that names a page of the site, the channel's id ("UC" and 22
// characters) when it names a channel, and an empty id when it names any
// other page of the site.
std::optional<std::string_view> canonical_channel_id(std::string_view page_text) {
    const void* hit = memmem(page_text.data(), page_text.size(), canonical_link.data(), canonical_link.size());
    if (hit == nullptr) {
        return std::nullopt;
    }
    const auto link =
        static_cast<std::size_t>(static_cast<const char*>(hit) - page_text.data()) + canonical_link.size();
    for (const std::string_view site : site_addresses) {
        if (!holds_at(page_text, link, site)) {
            continue;
        }
        const std::size_t path = link + site.size();
        const std::size_t id = path + channel_path.size() - 2;
        if (holds_at(page_text, path, channel_path) && page_text.size() - id > channel_id_length &&
            channel_id_chars_at(page_text, id + 2, channel_id_length - 2) && page_text[id + channel_id_length] == '"') {
            return std::string_view(page_text.data() + id, channel_id_length);
        }
        return std::string_view();
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> find_feed_address(std::string_view page_text) {
    const std::optional<std::string_view> own_id = canonical_channel_id(page_text);
    if (page_text.size() < feed_marker.size() || (own_id && own_id->empty())) {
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
        if (std::memcmp(text + k, feed_marker.data(), feed_marker.size()) == 0 && is_feed_address_at(page_text, k) &&
            (!own_id ||
             holds_at(page_text, k - feed_chars_before_marker + feed_address_length - channel_id_length, *own_id))) {
            return k;
        }
        end = k;
    }
    return std::nullopt;
}
