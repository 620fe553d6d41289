// Page texts made up for the tests, in the shape of the site's pages.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// `length` characters of markup without any marker, with `insert` written
// over it at `at`.
inline std::string filler_page(std::size_t length, const std::string& insert = "", std::size_t at = 0) {
    static const std::string words = "<div class=\"x\">lorem ipsum dolor sit amet</div>\n";
    std::string page;
    page.reserve(length + words.size());
    while (page.size() < length) page += words;
    page.resize(length);
    page.replace(at, insert.size(), insert);
    return page;
}

// The piece of a channel page that names its feed: 24 characters before the
// marker, then the marker and the 46 characters after it.
inline std::string feed_link(const std::string& channel_id) {
    return "<link rel=\"alternate\" type=\"application/rss+xml\" title=\"RSS\" href=\"" +
           std::string("https://www.youtube.com/feeds/videos.xml?channel_id=") + channel_id + "\">";
}

inline std::string feed_address_of(const std::string& channel_id) {
    return "https://www.youtube.com/feeds/videos.xml?channel_id=" + channel_id;
}

// The feed of a playlist: its own ("PL..."), or that of a channel's uploads of
// one kind, whose list id is `kind` ("UULF", "UUSH", "UULV") and the 22
// characters after the channel id's "UC".
inline std::string playlist_feed_of(const std::string& list_id) {
    return "https://www.youtube.com/feeds/videos.xml?playlist_id=" + list_id;
}
inline std::string uploads_feed_of(const std::string& kind, const std::string& channel_id) {
    return playlist_feed_of(kind + channel_id.substr(2));
}

// A playlist's page of about 30000 characters: it names itself by the list's
// id, and further down holds the feed link of the channel that made it.
inline std::string playlist_page(const std::string& list_id, const std::string& owner = "UCplaylistownerplaylisto") {
    const std::string named = "<link rel=\"canonical\" href=\"https://www.youtube.com/playlist?list=" + list_id + "\">";
    const std::string link = feed_link(owner);
    return filler_page(30000, named, 100).replace(20000, link.size(), link);
}

// A channel page of about `length` characters with its feed link near the end,
// where the site puts it.
inline std::string channel_page(const std::string& channel_id, std::size_t length = 20000) {
    const std::string link = feed_link(channel_id);
    return filler_page(length, link, length - link.size() - 200);
}

// A video's page of about 30000 characters that names its video and, in a
// meta tag (the layouts before late 2020) or in the player's data inside a
// script (the later ones), the channel that published it.
inline std::string named_video_page(const std::string& channel_id, bool in_meta_tag) {
    const std::string named = "<link rel=\"canonical\" href=\"https://www.youtube.com/watch?v=aqz-KE-bpKQ\">";
    const std::string channel =
        in_meta_tag ? "<meta itemprop=\"channelId\" content=\"" + channel_id + "\">"
                    : "<script>var ytInitialPlayerResponse = {\"videoDetails\":{\"videoId\":\"aqz-KE-bpKQ\","
                      "\"title\":\"x\",\"channelId\":\"" +
                          channel_id + "\"}};</script>";
    return filler_page(30000, named, 100).replace(2000, channel.size(), channel);
}

// The piece of a video page's embedded data that holds its title.
inline std::string title_data(const std::string& title_text) {
    return "\"title\":{\"simpleText\":\"" + title_text + "\"},\"viewCount\":{\"simpleText\":\"1\"}";
}

// A video page with `title_text` in the title data that starts at `at`
// (the marker itself starts one character in, after the opening quote).
inline std::string video_page(const std::string& title_text, std::size_t at = 70000, std::size_t length = 90000) {
    return filler_page(length, title_data(title_text), at);
}

// `page` in a heap block of exactly its size, as a page text ends where the
// body does: a search that reads a byte past the page text then reads past
// the block, which the sanitizer build reports (a std::string's own NUL
// would hide it). The view is the page text; the block must outlive it.
inline std::unique_ptr<char[]> exact_block(const std::string& page) {
    auto block = std::make_unique_for_overwrite<char[]>(page.size());
    std::memcpy(block.get(), page.data(), page.size());
    return block;
}
