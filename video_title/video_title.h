// Finding the video's title in a video page.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The title is read from a 101-character window that starts 22 characters
// after the first title marker at or after position 60000.
inline constexpr std::size_t title_search_start = 60000;
inline constexpr std::string_view title_marker = "title\":{\"simpl";
inline constexpr std::size_t title_window_offset = 22;
inline constexpr std::size_t title_window_length = 101;

using TitleField = std::array<char, title_window_length + 1>;

// Fills `title` with the NUL-terminated title and returns true, or returns
// false when the page text holds no title marker from position 60000 on.
// The window is cut at its first end pair ("}) whose quote is not escaped;
// uncut, it drops a UTF-8 character that its end splits. Near the end of the
// page text the window holds only what is left of it. In the title each
// control character and each byte that is not part of a well-formed UTF-8
// character is a '?'; everything else is as the page text holds it.
bool find_video_title(std::string_view page_text, TitleField& title);
