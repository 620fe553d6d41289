// Finding the channel's feed address in a channel page, and the channel of
// a video in a video's page.
#pragma once

#include "site_page.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The feed address is the 76 characters around a "feeds/" marker: 24 before
// it, the 6 of the marker, and 46 after it. Only a window that is a feed
// address counts: this prefix, then the 22 characters of a channel id after
// its "UC", with no id character right after them in the page text.
inline constexpr std::string_view feed_marker = "feeds/";
inline constexpr std::size_t feed_chars_before_marker = 24;
inline constexpr std::size_t feed_address_length = 76;
inline constexpr std::string_view feed_address_prefix = "https://www.youtube.com/feeds/videos.xml?channel_id=";
static_assert(feed_address_prefix.size() + channel_id_length == feed_address_length);

// The feeds that a line of the list names, each written as the feeds'
// address, the form's query and the id found, or its characters after "UC"
// for a channel's uploads of one kind, whose list ids are a prefix for the
// kind and those 22 characters.
inline constexpr std::string_view feeds_address = "https://www.youtube.com/feeds/videos.xml?";
enum class Feed { channel, videos, shorts, live, playlist };
struct FeedForm {
    std::string_view option;  // that asks for it before a channel's link, or "" for the feed a page gives
    std::string_view query;
    std::size_t id_from;  // where in the id found the line's id starts
};
// Indexed by Feed.
inline constexpr FeedForm feed_forms[] = {
    {"", "channel_id=", 0},
    {"--videos", "playlist_id=UULF", 2},
    {"--shorts", "playlist_id=UUSH", 2},
    {"--live", "playlist_id=UULV", 2},
    {"", "playlist_id=", 0},
};
static_assert(feed_address_prefix.starts_with(feeds_address) && feed_address_prefix.ends_with(feed_forms[0].query) &&
              feed_address_prefix.size() == feeds_address.size() + feed_forms[0].query.size());

// The id whose feed a page gives: a channel's ("UC..."), or a playlist's
// ("PL..."). No feed when the id is empty.
struct FeedId {
    Feed feed = Feed::channel;  // Feed::channel or Feed::playlist
    std::string_view id;
};

// A line of the list, without its newline.
struct FeedLine {
    std::array<char,
               feeds_address.size() + feed_forms[static_cast<int>(Feed::playlist)].query.size() + longest_playlist_id>
        text;
    std::size_t length;
    std::string_view view() const { return std::string_view(text.data(), length); }
};

// Position of the last "feeds/" in the page text whose 76-character window
// is a feed address, found scanning down from the end. Markers whose window
// is anything else, or would reach outside the page text, are passed over.
// On a page that names itself as a channel (`page`, from name_page), only an
// address with that channel's id counts: the keywords and the description
// that the channel's owner writes follow the page's own address and may name
// another channel's. A page that names itself as anything else is no
// channel's and none counts. None when no marker qualifies.
std::optional<std::size_t> find_feed_address(std::string_view page_text, const PageName& page);

// The channel id ("UC" and 22 id characters) of the channel that published
// the video, on a page that names itself as a video's: the id that follows
// the first <meta itemprop="channelId" content=" when one does; otherwise
// the one after the first "channelId":" within 16 KiB after the first
// "videoDetails":{"videoId":", which must lie inside a <script> element, and
// then only when the page's first "externalChannelId":" names no other id.
// An id is followed by a double quote. None on any other page, or when
// these say nothing.
std::optional<std::string_view> find_video_channel_id(std::string_view page_text, const PageName& page);

// The id whose feed the page gives: the channel's own on a channel's page
// or a page that does not name itself, the channel that published the video
// on a video's page, the playlist's on a playlist's page; an empty id on any
// other page, or when these say nothing.
FeedId find_feed_id(std::string_view page_text);

// The feed that `link` names when it is a feed address of one of the
// list's forms: http:// or https://, with www. or without, then
// youtube.com/feeds/videos.xml? and a channel's id (channel_id=UC and 22 id
// characters) or a playlist's (playlist_id= and UULF, UUSH or UULV and 22,
// or PL and 16 to 64), then nothing, or & and more. An empty id otherwise.
FeedId feed_named_by(std::string_view link);

// The line for `found`, from find_feed_id or feed_named_by: the feed `asked` for of a
// channel (its whole feed, or its uploads of one kind), or a playlist's
// own feed whatever is asked.
FeedLine feed_line(const FeedId& found, Feed asked);
