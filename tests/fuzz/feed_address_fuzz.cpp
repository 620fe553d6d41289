// Any page text: what every right answer has, and how the answer must
// not move. The line built for the id found, of each kind, is one of the
// list's forms, and the id is one the page holds. Text that uploaders
// write, every marker among it (uploader_text.h), escaped as the site
// escapes it (\u0026, \", \u003c, &amp;, &quot;, &lt;) and put after the
// page's canonical link, never changes a line the page gives;
// bytes put after the page's end, after a newline and with no "f" among
// them, never change the line of a channel's page or of one that does not
// name itself, whose line comes from the last feed address alone.
#include "check.h"
#include "feed_address.h"
#include "uploader_text.h"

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

// The line the page gives pellorin, for the kind asked, or empty.
std::string line_of(std::string_view page_text, Feed asked) {
    const auto block = std::make_unique<char[]>(page_text.size());
    if (!page_text.empty()) std::memcpy(block.get(), page_text.data(), page_text.size());
    const FeedId found = find_feed_id(std::string_view(block.get(), page_text.size()));
    return found.id.empty() ? std::string() : std::string(feed_line(found, asked).view());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A heap block of exactly the input's size, so that a read past the page
    // text is a read past the block.
    const auto block = std::make_unique<char[]>(size);
    if (size > 0) std::memcpy(block.get(), data, size);
    const std::string_view page_text(block.get(), size);

    const FeedId found = find_feed_id(page_text);
    if (!found.id.empty()) {
        FUZZ_CHECK(found.id.data() >= page_text.data() &&
                   found.id.data() + found.id.size() <= page_text.data() + page_text.size());
        FUZZ_CHECK(found.feed == (found.id.starts_with("PL") ? Feed::playlist : Feed::channel));
        for (const Feed asked : {Feed::channel, Feed::videos, Feed::shorts, Feed::live}) {
            const std::string line(feed_line(found, asked).view());
            FUZZ_CHECK(allowed_line(line + "\n"));
        }
    }
    const std::string line = line_of(page_text, Feed::channel);

    // Uploader text after the canonical link's tag: the input's last bytes.
    const PageName page = name_page(page_text);
    // Right after the canonical link's tag, where it ends as the site writes
    // it, just after the address. A video's channel id follows its player
    // data within a reach, which text put between them could stretch.
    const std::size_t at = page.after + 2;
    if (page.after > 0 && page_text.substr(page.after, 2) == "\">" && !line.empty() && size > 1 &&
        page_text.find(video_details) >= at) {
        const std::string_view typed = page_text.substr(size - std::min<std::size_t>(size / 4, 200));
        std::string with_text(page_text);
        with_text.insert(at, uploader_text(typed, (data[0] & 1) != 0));
        FUZZ_CHECK(line_of(with_text, Feed::channel) == line);
    }

    // Bytes after the end of a page whose line is its last feed address's.
    if (page.kind == PageKind::unnamed || page.kind == PageKind::channel) {
        std::string longer(page_text);
        longer += '\n';
        for (std::size_t i = 0; i < size && i < 300; ++i)
            if (data[i] != 'f') longer += static_cast<char>(data[i]);
        FUZZ_CHECK(line_of(longer, Feed::channel) == line);
    }
    return 0;
}
