// Finding the channel's feed address in a channel page, and the channel of
// a video in a video's page.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// The feed address is the 76 characters around a "feeds/" marker: 24 before
// it, the 6 of the marker, and 46 after it. Only a window that is a feed
// address counts: this prefix, then a channel id of 22 characters from
// A-Z a-z 0-9 _ -, with no such character right after it in the page text.
inline constexpr std::string_view feed_marker = "feeds/";
inline constexpr std::size_t feed_chars_before_marker = 24;
inline constexpr std::size_t feed_address_length = 76;
inline constexpr std::string_view feed_address_prefix = "https://www.youtube.com/feeds/videos.xml?channel_id=UC";

// The site's pages name themselves in their head with this, followed by the
// page's own address. Text that a channel's owner writes cannot spell it:
// the site writes their quotes and angle brackets escaped.
inline constexpr std::string_view canonical_link = "<link rel=\"canonical\" href=\"";

// Position of the last "feeds/" in the page text whose 76-character window
// is a feed address, found scanning down from the end. Markers whose window
// is anything else, or would reach outside the page text, are passed over.
// When the page's first canonical link names a channel of the site
// (http or https://www.youtube.com/channel/UC + 22 id characters + quote),
// only an address with that channel's id counts: the keywords and the
// description that the channel's owner writes follow the page's own address
// and may name another channel's. When it names any other page of the site
// (a video, a playlist, a user page), the page is no channel's and none
// counts. None when no marker qualifies.
std::optional<std::size_t> find_feed_address(std::string_view page_text);

// The channel id ("UC" and 22 id characters) of the channel that published
// the video, when the page is a video's: its first canonical link is
// http or https://www.youtube.com/watch?v=. The id is the one that follows
// the first <meta itemprop="channelId" content=" when one does; otherwise
// the one after the first "channelId":" within 16 KiB after the first
// "videoDetails":{"videoId":", which must lie inside a <script> element, and
// then only when the page's first "externalChannelId":" names no other id.
// An id is followed by a double quote. None on any other page, or when
// these say nothing.
std::optional<std::string_view> find_video_channel_id(std::string_view page_text);
