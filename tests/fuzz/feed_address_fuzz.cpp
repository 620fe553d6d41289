// Any page text: the feed address found is the window of the last "feeds/"
// whose window is a feed address (the fixed prefix, 22 channel id characters,
// and no id character after them), and none is found only when no window is.
#include "check.h"
#include "feed_address.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

bool id_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Whether the 76 bytes at `start` are a feed address that ends where its id ends.
bool address_at(std::string_view text, std::size_t start) {
    if (start + 76 > text.size()) return false;
    const std::string_view window = text.substr(start, 76);
    if (window.substr(0, 54) != "https://www.youtube.com/feeds/videos.xml?channel_id=UC") return false;
    for (std::size_t i = 54; i < 76; ++i)
        if (!id_char(window[i])) return false;
    return start + 76 == text.size() || !id_char(text[start + 76]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A heap block of exactly the input's size, so that a read past the page
    // text is a read past the block.
    const auto block = std::make_unique<char[]>(size);
    if (size > 0) std::memcpy(block.get(), data, size);
    const std::string_view page_text(block.get(), size);

    std::size_t expected = std::string_view::npos;
    for (std::size_t k = page_text.rfind(feed_marker); k != std::string_view::npos && k > 0;
         k = page_text.rfind(feed_marker, k - 1)) {
        if (k >= 24 && address_at(page_text, k - 24)) {
            expected = k;
            break;
        }
    }
    const auto found = find_feed_address(page_text);
    FUZZ_CHECK(found.has_value() == (expected != std::string_view::npos));
    if (found) {
        FUZZ_CHECK(*found == expected);
        FUZZ_CHECK(address_at(page_text, *found - feed_chars_before_marker));
    }
    return 0;
}
