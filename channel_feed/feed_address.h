// Finding the channel's feed address in a channel page.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// The feed address is the 76 characters around the last "feeds/" marker:
// 24 before it, the 6 of the marker, and 46 after it.
inline constexpr std::string_view feed_marker = "feeds/";
inline constexpr std::size_t feed_chars_before_marker = 24;
inline constexpr std::size_t feed_address_length = 76;

// Position of the last "feeds/" in the page text, found scanning down from the
// end. None when there is no marker at position 1 or later, or when the
// 76-character address around the last one would reach outside the page text.
std::optional<std::size_t> find_feed_address(std::string_view page_text);
