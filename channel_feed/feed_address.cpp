#include "feed_address.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t channel_id_length = 24;  // "UC" and 22 characters
static_assert(feed_address_length - feed_address_prefix.size() == channel_id_length - 2);

// The page's own addresses, as its canonical link may give them.
constexpr std::string_view site_addresses[] = {"https://www.youtube.com/", "http://www.youtube.com/"};
constexpr std::string_view channel_path = "channel/UC";
constexpr std::string_view watch_path = "watch?v=";

// Where a video's page names the channel that published it.
constexpr std::string_view meta_channel_id = "<meta itemprop=\"channelId\" content=\"";
constexpr std::string_view video_details = "\"videoDetails\":{\"videoId\":\"";
constexpr std::string_view channel_id_field = "\"channelId\":\"";
constexpr std::string_view external_channel_id_field = "\"externalChannelId\":\"";
// How far after the player's video details its channel id may start.
constexpr std::size_t channel_id_reach = std::size_t{16} << 10;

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

// The channel id ("UC" and 22 id characters) that starts at `at` and is
// followed by a double quote, or an empty view when none does.
std::string_view channel_id_at(std::string_view page_text, std::size_t at) {
    if (holds_at(page_text, at, "UC") && page_text.size() - at > channel_id_length &&
        channel_id_chars_at(page_text, at + 2, channel_id_length - 2) && page_text[at + channel_id_length] == '"') {
        return std::string_view(page_text.data() + at, channel_id_length);
    }
    return std::string_view();
}

// Where the first occurrence of `text` at or after `from` starts, looking at
// most `reach` bytes on from `from`, or npos.
std::size_t find_from(std::string_view page_text, std::size_t from, std::string_view text,
                      std::size_t reach = std::string_view::npos) {
    const std::size_t length = std::min(page_text.size() - from, reach);
    const void* hit = memmem(page_text.data() + from, length, text.data(), text.size());
    return hit == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - page_text.data());
}

// Where the path of the page's own address starts, when its first canonical
// link names a page of the site (just after "https://www.youtube.com/"), or
// npos.
std::size_t canonical_site_path(std::string_view page_text) {
    const std::size_t found = find_from(page_text, 0, canonical_link);
    if (found == std::string_view::npos) {
        return std::string_view::npos;
    }
    const std::size_t link = found + canonical_link.size();
    for (const std::string_view site : site_addresses) {
        if (holds_at(page_text, link, site)) {
            return link + site.size();
        }
    }
    return std::string_view::npos;
}

// Whether `at` lies inside a <script> element: the last "<script" before it
// comes after the last "</script" before it.
bool inside_script(std::string_view page_text, std::size_t at) {
    for (std::size_t end = at; end > 0;) {
        const void* hit = memrchr(page_text.data(), '<', end);
        if (hit == nullptr) {
            return false;
        }
        const auto k = static_cast<std::size_t>(static_cast<const char*>(hit) - page_text.data());
        if (holds_at(page_text, k, "<script")) {
            return true;
        }
        if (holds_at(page_text, k, "</script")) {
            return false;
        }
        end = k;
    }
    return false;
}

}  // namespace

std::optional<std::size_t> find_feed_address(std::string_view page_text) {
    // The channel that the page names as its own, if it names one.
    std::optional<std::string_view> own_id;
    if (const std::size_t path = canonical_site_path(page_text); path != std::string_view::npos) {
        own_id = holds_at(page_text, path, channel_path) ? channel_id_at(page_text, path + channel_path.size() - 2)
                                                         : std::string_view();
        if (own_id->empty()) {
            return std::nullopt;  // another page of the site, or a channel link without an id
        }
    }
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
        if (std::memcmp(text + k, feed_marker.data(), feed_marker.size()) == 0 && is_feed_address_at(page_text, k) &&
            (!own_id ||
             holds_at(page_text, k - feed_chars_before_marker + feed_address_length - channel_id_length, *own_id))) {
            return k;
        }
        end = k;
    }
    return std::nullopt;
}

std::optional<std::string_view> find_video_channel_id(std::string_view page_text) {
    const std::size_t path = canonical_site_path(page_text);
    if (path == std::string_view::npos || !holds_at(page_text, path, watch_path)) {
        return std::nullopt;
    }
    // Layouts of 2014 to 2021: a meta tag, which text of the uploader cannot
    // spell (the site writes its angle brackets escaped).
    if (const std::size_t meta = find_from(page_text, 0, meta_channel_id); meta != std::string_view::npos) {
        if (const std::string_view id = channel_id_at(page_text, meta + meta_channel_id.size()); !id.empty()) {
            return id;
        }
    }
    // Layouts from late 2020 on: the player's data, in a script, where the
    // site writes an uploader's quotes escaped.
    const std::size_t details = find_from(page_text, 0, video_details);
    if (details == std::string_view::npos || !inside_script(page_text, details)) {
        return std::nullopt;
    }
    const std::size_t after = details + video_details.size();
    const std::size_t field = find_from(page_text, after, channel_id_field, channel_id_reach + channel_id_field.size());
    if (field == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view id = channel_id_at(page_text, field + channel_id_field.size());
    if (id.empty()) {
        return std::nullopt;
    }
    if (const std::size_t external = find_from(page_text, 0, external_channel_id_field);
        external != std::string_view::npos) {
        const std::string_view named = channel_id_at(page_text, external + external_channel_id_field.size());
        if (!named.empty() && named != id) {
            return std::nullopt;  // the page disagrees with itself: trust neither
        }
    }
    return id;
}
