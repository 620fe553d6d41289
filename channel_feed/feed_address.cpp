#include "feed_address.h"

#include <cstring>

namespace {

// Where a video's page names the channel that published it.
constexpr std::string_view meta_channel_id = "<meta itemprop=\"channelId\" content=\"";
constexpr std::string_view channel_id_field = "\"channelId\":\"";
constexpr std::string_view external_channel_id_field = "\"externalChannelId\":\"";
// How far after the player's video details its channel id may start.
constexpr std::size_t channel_id_reach = std::size_t{16} << 10;

// Where the channel id of the feed address around the marker at `k` starts.
std::size_t address_id_at(std::size_t k) { return k - feed_chars_before_marker + feed_address_prefix.size(); }

// Whether the window of the marker at `k` lies inside the page text and is
// a feed address that ends where the page's channel id ends.
bool is_feed_address_at(std::string_view page_text, std::size_t k) {
    if (k < feed_chars_before_marker || page_text.size() - k < feed_address_length - feed_chars_before_marker) {
        return false;
    }
    const std::size_t id = address_id_at(k);
    const std::size_t after = id + channel_id_length;
    return holds_at(page_text, k - feed_chars_before_marker, feed_address_prefix) && holds_at(page_text, id, "UC") &&
           id_chars_at(page_text, id + 2, channel_id_length - 2) &&
           (after == page_text.size() || !is_id_char(page_text[after]));
}

}  // namespace

std::optional<std::size_t> find_feed_address(std::string_view page_text, const PageName& page) {
    if (page.kind != PageKind::unnamed && page.kind != PageKind::channel) {
        return std::nullopt;  // another page of the site, or of another site
    }
    if (page_text.size() < feed_marker.size()) {
        return std::nullopt;
    }
    // Scan downward for the marker's first character, from position 1 on; the
    // first with a feed address around it (whose prefix holds the marker) is
    // taken.
    std::size_t end = page_text.size() - feed_marker.size() + 1;  // candidates lie below
    for (std::size_t k; (k = find_last_before(page_text, feed_marker[0], 1, end)) != std::string_view::npos; end = k) {
        if (is_feed_address_at(page_text, k) &&
            (page.kind == PageKind::unnamed || holds_at(page_text, address_id_at(k), page.id))) {
            return k;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> find_video_channel_id(std::string_view page_text, const PageName& page) {
    if (page.kind != PageKind::video) {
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

FeedId find_feed_id(std::string_view page_text) {
    const PageName page = name_page(page_text);
    if (page.kind == PageKind::playlist) {
        return {Feed::playlist, page.id};
    }
    if (const auto marker = find_feed_address(page_text, page)) {
        return {Feed::channel, std::string_view(page_text.data() + address_id_at(*marker), channel_id_length)};
    }
    return {Feed::channel, find_video_channel_id(page_text, page).value_or(std::string_view())};
}

FeedId feed_named_by(std::string_view link) {
    for (const std::string_view scheme : {"https://", "http://"}) {
        if (!link.starts_with(scheme)) {
            continue;
        }
        std::size_t at = scheme.size();
        at += holds_at(link, at, "www.") ? 4 : 0;
        // The feeds' address without its scheme and host's www.
        constexpr std::string_view feeds = feeds_address.substr(feeds_address.find("youtube.com/"));
        if (!holds_at(link, at, feeds)) {
            return {};
        }
        at += feeds.size();
        // Each form's id: its query, then the id's characters up to the end
        // of the link or an '&'.
        for (const Feed feed : {Feed::channel, Feed::videos, Feed::shorts, Feed::live, Feed::playlist}) {
            const std::string_view query = feed_forms[static_cast<std::size_t>(feed)].query;
            const std::string_view name(query.data(), query.find('=') + 1);
            if (!holds_at(link, at, query)) {
                continue;
            }
            std::size_t end = at + name.size();
            while (end < link.size() && is_id_char(link[end])) {
                ++end;
            }
            const std::string_view id(link.data() + at + name.size(), end - at - name.size());
            const bool ends = end == link.size() || link[end] == '&';
            const std::size_t length = id.size();
            const bool fits = feed == Feed::channel    ? id.starts_with("UC") && length == channel_id_length
                              : feed == Feed::playlist ? id.starts_with("PL") && length >= shortest_playlist_id &&
                                                             length <= longest_playlist_id
                                                       : length == query.size() - name.size() + channel_id_length - 2;
            if (ends && fits) {
                return {feed == Feed::channel ? Feed::channel : Feed::playlist, id};
            }
        }
        return {};
    }
    return {};
}

FeedLine feed_line(const FeedId& found, Feed asked) {
    const FeedForm& form = feed_forms[static_cast<std::size_t>(found.feed == Feed::playlist ? Feed::playlist : asked)];
    FeedLine line{};
    for (const std::string_view part :
         {feeds_address, form.query,
          std::string_view(found.id.data() + form.id_from, found.id.size() - form.id_from)}) {
        std::memcpy(line.text.data() + line.length, part.data(), part.size());
        line.length += part.size();
    }
    return line;
}
