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

// The feeds of playlists: a playlist's own, and those of a channel's uploads
// of one kind, whose list ids are a prefix for the kind and the 22
// characters after the channel id's "UC".
inline constexpr std::string_view playlist_feed_prefix = "https://www.youtube.com/feeds/videos.xml?playlist_id=";
enum class Uploads { all, videos, shorts, live };
// Indexed by Uploads; the whole feed is the channel's own, not a list's.
inline constexpr std::string_view uploads_list_prefix[] = {"", "UULF", "UUSH", "UULV"};

// A line of the list: a feed address and its newline.
struct FeedLine {
    std::array<char, playlist_feed_prefix.size() + longest_playlist_id + 1> text;
    std::size_t length;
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

// The id whose feed the page gives: the channel's own ("UC...") on a
// channel's page or a page that does not name itself, the channel that
// published the video on a video's page, the playlist's ("PL...") on a
// playlist's page; an empty view on any other page, or when these say
// nothing.
std::string_view find_feed_id(std::string_view page_text);

// The line for `id`, from find_feed_id: a channel's whole feed, or the feed
// of its uploads of one kind; a playlist's feed, whatever `uploads` says.
FeedLine feed_line(std::string_view id, Uploads uploads);
