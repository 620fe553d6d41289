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

// A line of the list: a feed address and its newline.
using FeedLine = std::array<char, feed_address_length + 1>;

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

// The line for the channel whose id is `channel_id` ("UC" and 22 characters).
FeedLine feed_line(std::string_view channel_id);

// The line that the page gives: its own feed address on a channel's page or
// a page that does not name itself, the feed of the video's channel on a
// video's page; none on any other page, or when these say nothing.
std::optional<FeedLine> find_feed_line(std::string_view page_text);
