// Any page text. On a page without a canonical link: the title is a prefix
// of the window with each character that breaks a line and each byte outside
// well-formed UTF-8 made a '?', so that every printed byte is allowed; it
// ends at the first unescaped end pair or at the window's end, and an uncut
// title never stops inside a UTF-8 character that the page text completes.
// On any page, a title found is not empty, fits its field, and is
// well-formed UTF-8 without a character that breaks a line. On a page with
// a canonical link, text that an uploader wrote, every marker among it
// (uploader_text.h), escaped as the site escapes it and put after the
// link's tag, never changes the title or makes one.
#include "check.h"
#include "site_page.h"
#include "uploader_text.h"
#include "video_title.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

// The input goes at the end of a page of this much filler, so that it
// straddles the position where the title search starts.
constexpr std::size_t filler_length = title_search_start - 16;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t sequence_length(char c) {
    const auto lead = static_cast<unsigned char>(c);
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// A double quote at `at`, not escaped by an odd run of backslashes within
// the window, followed by a right brace in the page text.
bool end_pair_at(std::string_view page_text, std::size_t window_start, std::size_t at) {
    const std::size_t i = window_start + at;
    if (page_text[i] != '"' || i + 1 >= page_text.size() || page_text[i + 1] != '}') return false;
    std::size_t backslashes = 0;
    while (backslashes < at && page_text[i - 1 - backslashes] == '\\') ++backslashes;
    return backslashes % 2 == 0;
}

// The length of the well-formed UTF-8 character at `at` in `text`, with its
// code point in `*code`, or 0 when none starts there.
std::size_t decoded_at(std::string_view text, std::size_t at, char32_t* code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const std::size_t n = byte(0) < 0x80 ? 1 : sequence_length(text[at]);
    if (n == 0 || at + n > text.size()) return 0;
    char32_t c = n == 1 ? byte(0) : byte(0) & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if (!is_continuation_byte(text[at + i])) return 0;
        c = c << 6 | (byte(i) & 0x3F);
    }
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};  // shorter forms are overlong
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *code = c;
    return n;
}

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Whether the printed title is well-formed UTF-8 that holds no character
// that breaks or reorders a line: no C0 control or DEL, no C1 control
// (C2 80 to C2 9F), no U+2028 to U+202E (E2 80 A8 to E2 80 AE) and no
// U+2066 to U+2069 (E2 81 A6 to E2 81 A9).
bool printable_title(std::string_view title) {
    char32_t code = 0;
    for (std::size_t i = 0; i < title.size();) {
        const std::size_t n = decoded_at(title, i, &code);
        if (n == 0) return false;
        i += n;
    }
    for (std::size_t i = 0; i < title.size(); ++i) {
        const auto byte = static_cast<unsigned char>(title[i]);
        if (byte < 0x20 || byte == 0x7F) return false;
        const auto next = [&](std::size_t k) {
            return i + k < title.size() ? static_cast<unsigned char>(title[i + k]) : 0;
        };
        if (byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) return false;
        if (byte == 0xE2 && next(1) == 0x80 && next(2) >= 0xA8 && next(2) <= 0xAE) return false;
        if (byte == 0xE2 && next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9) return false;
    }
    return true;
}

// The title found in `page_text`, in a heap block of its exact size, or
// none, as "" (found titles are never empty).
std::string title_in(std::string_view page_text) {
    const auto block = std::make_unique<char[]>(page_text.size());
    std::memcpy(block.get(), page_text.data(), page_text.size());
    TitleField title;
    return find_video_title(std::string_view(block.get(), page_text.size()), title) ? std::string(title.data()) : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string page(filler_length, 'x');
    page.append(reinterpret_cast<const char*>(data), size);
    // The programs see the text up to its first NUL. It goes in a heap block
    // of exactly its length, so that a read past the page text is a read
    // past the block.
    const std::size_t text_length = std::strlen(page.c_str());
    const auto block = std::make_unique<char[]>(text_length);
    std::memcpy(block.get(), page.data(), text_length);
    const std::string_view page_text(block.get(), text_length);

    TitleField title;
    title.fill('\x7f');
    const bool found = find_video_title(page_text, title);
    const std::size_t length = strnlen(title.data(), title.size());
    FUZZ_CHECK(!found || (length > 0 && length < title.size()));
    FUZZ_CHECK(!found || printable_title(std::string_view(title.data(), length)));
    if (const std::size_t link = page_text.find("<link rel=\"canonical\" href=\""); link != std::string_view::npos) {
        // Uploader text right after the canonical link's tag, where it ends
        // as the site writes it, just after the address: the input's last
        // bytes, escaped. Text before a </title> could land in the title.
        const std::size_t after = name_page(page_text).after;
        const std::size_t at = after + 2;
        if (size > 1 && after > 0 && page_text.substr(after, 2) == "\">" &&
            page_text.find("</title>", at) == std::string_view::npos) {
            std::string with_text(page_text);
            with_text.insert(at,
                             uploader_text(page_text.substr(page_text.size() - std::min<std::size_t>(size / 4, 200)),
                                           (data[0] & 1) != 0));
            FUZZ_CHECK(title_in(with_text) == (found ? std::string(title.data()) : ""));
        }
        return 0;
    }
    const std::size_t marker = page_text.find(title_marker, title_search_start);
    // An empty window, or one cut at its start, is no title.
    if (!found) {
        const std::size_t start = marker + title_window_offset;
        FUZZ_CHECK(marker == std::string_view::npos || start >= page_text.size() || end_pair_at(page_text, start, 0) ||
                   page_text.size() - start < 4);
        return 0;
    }
    FUZZ_CHECK(marker != std::string_view::npos);

    const std::size_t start = marker + title_window_offset;
    const std::string_view window =
        start < page_text.size() ? page_text.substr(start, title_window_length) : std::string_view();
    const std::string_view printed(title.data(), length);
    char32_t code = 0;
    for (std::size_t i = 0; i < length;) {
        const std::size_t n = decoded_at(printed, i, &code);
        FUZZ_CHECK(n != 0 && !is_control(code));
        i += n;
    }
    // The window's bytes that the title stands for: each '?' stands for a
    // control character or a byte that starts no well-formed one.
    std::size_t taken = 0;
    for (std::size_t i = 0; i < length;) {
        FUZZ_CHECK(taken < window.size());
        const std::size_t n = decoded_at(window, taken, &code);
        if (n != 0 && !is_control(code)) {
            FUZZ_CHECK(printed.substr(i, n) == window.substr(taken, n));
            i += n;
            taken += n;
        } else {
            FUZZ_CHECK(printed[i] == '?');
            i += 1;
            taken += n == 0 ? 1 : n;
        }
    }
    FUZZ_CHECK(taken <= window.size());
    for (std::size_t i = 0; i < taken; ++i) FUZZ_CHECK(!end_pair_at(page_text, start, i));

    // Where a well-formed character of the page text starts inside the
    // window and ends past it, if one does.
    std::size_t split = std::string_view::npos;
    for (std::size_t i = 0; i < window.size();) {
        const std::size_t n = decoded_at(page_text, start + i, &code);
        if (n > window.size() - i) {
            split = i;
            break;
        }
        i += n == 0 ? 1 : n;
    }
    if (taken == window.size()) {
        FUZZ_CHECK(split == std::string_view::npos);  // uncut: no character split at the end
    } else if (!end_pair_at(page_text, start, taken)) {
        FUZZ_CHECK(split == taken);  // shortened without an end pair: only by that character
    }
    return 0;
}
