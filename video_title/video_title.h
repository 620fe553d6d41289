// Finding the video's title in a video page.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// On a page that does not name itself: the title is read from a 101-character
// window that starts 22 characters after the first title marker at or after
// position 60000.
inline constexpr std::size_t title_search_start = 60000;
inline constexpr std::string_view title_marker = "title\":{\"simpl";
inline constexpr std::size_t title_window_offset = 22;
inline constexpr std::size_t title_window_length = 101;

// On a page that names itself as a video's: the title as the site's data
// for that video holds it, at most this many bytes as written in the page
// (100 characters, the site's limit, of at most 12 bytes each, as "\uD83D\uDE00").
inline constexpr std::size_t longest_title = 1200;

using TitleField = std::array<char, longest_title + 1>;

// Fills `title` with the NUL-terminated title and returns true, or returns
// false when there is none to print.
//
// A page without a canonical link: the window after the first title marker
// from position 60000 on, cut at its first end pair ("}) whose quote is not
// escaped; uncut, it drops a UTF-8 character that its end splits. Near the
// end of the page text the window holds only what is left of it. False when
// there is no marker.
//
// A page whose first canonical link names a video V of the site: the JSON
// string after V in the first "videoDetails":{"videoId":" after the link
// when that lies inside a <script> element, decoded; otherwise, when the
// first <meta itemprop="videoId" content=" after the link names V, the text
// of the first <title> before its " - YouTube", character references
// decoded. False when these say nothing or the title is empty, and on a
// page that names itself as anything else.
//
// In the title each character that could break or reorder a terminal's line
// (C0 and C1 controls, DEL, U+2028 and U+2029, the bidirectional embeddings,
// overrides and isolates) and each byte that is not part of a well-formed
// UTF-8 character is a '?'; everything else is as the page gives it.
bool find_video_title(std::string_view page_text, TitleField& title);
