// Any page text: the feed address found is the window of the last "feeds/"
// whose window is a feed address (the fixed prefix, 22 channel id characters,
// and no id character after them) and, when the page's first canonical link
// names a channel of the site, whose id is that channel's; none is found on a
// page whose first canonical link names anything else (another page of the
// site, null, another site), and elsewhere only when no window qualifies. A
// video's channel is found only on a video's page, and always makes a feed
// address. A playlist's id is given only on the page of a playlist that has a
// feed. Every line built, of each kind, is one of the list's forms.
#include "check.h"
#include "feed_address.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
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

bool all_id_chars(std::string_view text) {
    for (const char c : text)
        if (!id_char(c)) return false;
    return true;
}

// Whether `line` is one of the list's lines: a channel's whole feed, its
// uploads of one kind, or a playlist's feed, then a newline.
bool allowed_line(std::string_view line) {
    const std::string_view base = "https://www.youtube.com/feeds/videos.xml?";
    if (!line.ends_with('\n') || !line.starts_with(base)) return false;
    line = line.substr(base.size(), line.size() - base.size() - 1);
    if (line.starts_with("channel_id=UC")) return line.size() == 35 && all_id_chars(line.substr(13));
    if (!line.starts_with("playlist_id=")) return false;
    line = line.substr(12);
    for (const std::string_view kind : {"UULF", "UUSH", "UULV"})
        if (line.starts_with(kind)) return line.size() == 26 && all_id_chars(line.substr(4));
    return line.starts_with("PL") && line.size() >= 18 && line.size() <= 66 && all_id_chars(line.substr(2));
}

// What the first canonical link of the page names: the channel's id when a
// channel's; otherwise `*other_page` (and `*video` when it names a video of
// the site: an 11-character id, then a quote or an ampersand, and
// `*playlist` the list's id when it names a playlist with a feed: "PL" and 16
// to 64 id characters, then a quote or an ampersand). Nothing when there is
// no canonical link.
std::string_view canonical_id(std::string_view text, bool* other_page, bool* video, std::string_view* playlist) {
    *other_page = false;
    *video = false;
    *playlist = {};
    const std::size_t link = text.find("<link rel=\"canonical\" href=\"");
    if (link == std::string_view::npos) return {};
    *other_page = true;
    const std::string_view href = text.substr(link + 28);
    for (const std::string_view site : {"https://www.youtube.com/", "http://www.youtube.com/"}) {
        if (href.substr(0, site.size()) != site) continue;
        const std::string_view rest = href.substr(site.size());
        bool channel = rest.size() >= 33 && rest.substr(0, 10) == "channel/UC" && rest[32] == '"';
        for (std::size_t i = 10; channel && i < 32; ++i) channel = id_char(rest[i]);
        if (channel) {
            *other_page = false;
            return rest.substr(8, 24);
        }
        *video = rest.size() >= 20 && rest.substr(0, 8) == "watch?v=" && (rest[19] == '"' || rest[19] == '&');
        for (std::size_t i = 8; *video && i < 19; ++i) *video = id_char(rest[i]);
        if (rest.starts_with("playlist?list=PL")) {
            std::size_t end = 16;
            while (end < rest.size() && id_char(rest[end])) ++end;
            if (end - 14 >= 18 && end - 14 <= 66 && end < rest.size() && (rest[end] == '"' || rest[end] == '&'))
                *playlist = rest.substr(14, end - 14);
        }
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A heap block of exactly the input's size, so that a read past the page
    // text is a read past the block.
    const auto block = std::make_unique<char[]>(size);
    if (size > 0) std::memcpy(block.get(), data, size);
    const std::string_view page_text(block.get(), size);

    bool other_page = false;
    bool video = false;
    std::string_view playlist;
    const std::string_view own = canonical_id(page_text, &other_page, &video, &playlist);
    std::size_t expected = std::string_view::npos;
    for (std::size_t k = page_text.rfind(feed_marker); !other_page && k != std::string_view::npos && k > 0;
         k = page_text.rfind(feed_marker, k - 1)) {
        if (k >= 24 && address_at(page_text, k - 24) && (own.empty() || page_text.substr(k - 24 + 52, 24) == own)) {
            expected = k;
            break;
        }
    }
    const auto found = find_feed_address(page_text, name_page(page_text));
    FUZZ_CHECK(found.has_value() == (expected != std::string_view::npos));
    if (found) {
        FUZZ_CHECK(*found == expected);
        FUZZ_CHECK(address_at(page_text, *found - feed_chars_before_marker));
    }

    // A video's channel: only on a video's page, which has no feed address
    // of its own, and always an id of the page followed by a quote, so that
    // the line is a feed address.
    const auto channel = find_video_channel_id(page_text, name_page(page_text));
    if (channel) {
        FUZZ_CHECK(video && !found);
        FUZZ_CHECK(channel->size() == 24 && channel->data() >= page_text.data() &&
                   channel->data() + 24 < page_text.data() + page_text.size() && channel->data()[24] == '"');
        const std::string line = "https://www.youtube.com/feeds/videos.xml?channel_id=" + std::string(*channel);
        FUZZ_CHECK(address_at(line, 0));
    }

    // The line pellorin builds, of each kind.
    const std::string_view feed_id = find_feed_id(page_text);
    FUZZ_CHECK(playlist.empty() ? !feed_id.starts_with("PL") : feed_id == playlist);
    FUZZ_CHECK(feed_id.empty() || (feed_id.data() >= page_text.data() &&
                                   feed_id.data() + feed_id.size() <= page_text.data() + page_text.size()));
    if (!feed_id.empty()) {
        for (const Uploads uploads : {Uploads::all, Uploads::videos, Uploads::shorts, Uploads::live}) {
            const FeedLine line = feed_line(feed_id, uploads);
            FUZZ_CHECK(allowed_line(std::string_view(line.text.data(), line.length)));
        }
    }
    return 0;
}
