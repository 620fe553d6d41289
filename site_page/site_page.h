// Which of the site's pages a page text is, as the page names itself, and
// the plain byte searches that both programs' searches use.
#pragma once

#include "download.h"

#include <cstddef>
#include <string_view>

// The site's pages name themselves in their head with this, followed by the
// page's own address. Text that an uploader or a channel's owner writes
// cannot spell it: the site writes their quotes and angle brackets escaped.
inline constexpr std::string_view canonical_link = "<link rel=\"canonical\" href=\"";

// Where the player's data for a video begins (late 2020 on, the mobile page
// too), followed by the video's id.
inline constexpr std::string_view video_details = "\"videoDetails\":{\"videoId\":\"";

inline constexpr std::size_t channel_id_length = 24;  // "UC" and 22 id characters
inline constexpr std::size_t video_id_length = 11;
// A playlist that has a feed: "PL" and 16 to 64 id characters.
inline constexpr std::size_t shortest_playlist_id = 18;
inline constexpr std::size_t longest_playlist_id = 66;

// The answer to the site's cookie question that tools for the site send, so
// that a visitor from the EU or the UK is served the page asked for: "accept
// all". A session cookie (expiry 0) of the domain .youtube.com, so that it
// goes to the site's own hosts alone, redirects to other hosts included.
// Not Secure: its value is no secret, and http:// links get it too.
inline constexpr const char* consent_cookie = ".youtube.com\tTRUE\t/\tFALSE\t0\tSOCS\tCAI";

// The message for a page that the site put in place of the one asked for,
// given the host and the decoded path that the transfer ended at, the last
// HTTP status and the page text, or null for a page to read:
// - its cookie consent page: the host consent.youtube.com;
// - its refusal of the address: status 429, or the path /sorry or /sorry/...
//   on google.com, www.google.com, ipv4.google.com or ipv6.google.com;
// - its bot check: a page that names no video, whose first player status,
//   inside a <script>, is "LOGIN_REQUIRED" with the site's help on signing
//   in (answer/3037019) within 4 KiB after it.
// Hosts compare without regard to case and to a dot at their end.
const char* stand_in_message(std::string_view host, std::string_view path, long status, std::string_view page_text);

// What a download of the site's pages is told.
inline constexpr SiteTerms site_terms{consent_cookie, stand_in_message};

enum class PageKind {
    unnamed,   // no canonical link: the page carries no sign of being the site's
    channel,   // http(s)://www.youtube.com/channel/ + a channel id + "
    video,     // http(s)://www.youtube.com/watch?v= + a video id + " or &, or shorts/ or live/ + a video id + "
    playlist,  // http(s)://www.youtube.com/playlist?list= + "PL..." + " or &
    other,     // any other address (null, undefined, another page, another site), or an XML document
               // such as a feed
};

struct PageName {
    PageKind kind = PageKind::unnamed;
    std::string_view id;    // the channel's id ("UC..."), the video's, or the playlist's
    std::size_t after = 0;  // where the page text goes on after the canonical link
};

// What the page's first canonical link names.
PageName name_page(std::string_view page_text);

// A-Z a-z 0-9 _ -: the characters of the site's channel and video ids.
bool is_id_char(char c);

// Whether the page text holds `text` at `at`. (No std::string_view::substr:
// its out-of-range throw would make the programs load libstdc++.)
bool holds_at(std::string_view page_text, std::size_t at, std::string_view text);

// Whether the `count` characters at `at` lie inside the page text and are id
// characters.
bool id_chars_at(std::string_view page_text, std::size_t at, std::size_t count);

// The channel id ("UC" and 22 id characters) that starts at `at` and is
// followed by a double quote, or an empty view when none does.
std::string_view channel_id_at(std::string_view page_text, std::size_t at);

// Where the first occurrence of `text` at or after `from` starts, looking at
// most `reach` bytes on from `from`, or npos.
std::size_t find_from(std::string_view page_text, std::size_t from, std::string_view text,
                      std::size_t reach = std::string_view::npos);

// Where the last `c` in [from, end) of the page text is, or npos. It looks
// back a piece at a time, so that a search that calls it again and again,
// each time below the last hit, reads each byte about once, under a
// sanitizer's checks of each call's whole range too.
std::size_t find_last_before(std::string_view page_text, char c, std::size_t from, std::size_t end);

// Whether `at` lies inside a <script> element: the last "<script" before it
// comes after the last "</script" before it.
bool inside_script(std::string_view page_text, std::size_t at);
