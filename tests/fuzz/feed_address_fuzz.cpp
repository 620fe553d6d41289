// Any page text: the feed address found is the 76 characters around the last
// "feeds/" in it, and none is found only when that address would not fit.
#include "check.h"
#include "feed_address.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page_text(reinterpret_cast<const char*>(data), size);
    const auto found = find_feed_address(page_text);
    const std::size_t last = page_text.rfind(feed_marker);
    const bool fits = last != std::string_view::npos && last >= feed_chars_before_marker &&
                      last + feed_address_length - feed_chars_before_marker <= size;
    FUZZ_CHECK(found.has_value() == fits);
    if (found) {
        FUZZ_CHECK(*found == last);
        const std::string_view address = page_text.substr(*found - feed_chars_before_marker, feed_address_length);
        FUZZ_CHECK(address.size() == feed_address_length);
        FUZZ_CHECK(address.substr(feed_chars_before_marker, feed_marker.size()) == feed_marker);
    }
    return 0;
}
