// Any page text. On a page without a canonical link: the title is a prefix
// of the window with each character that breaks a line and each byte outside
// well-formed UTF-8 made a '?', so that every printed byte is allowed; it
// ends at the first unescaped end pair or at the window's end, and an uncut
// title never stops inside a UTF-8 character that the page text completes.
// On a page with one: exactly the title that the site's data for the named
// video holds, decoded as written out here once more, or none.
#include "check.h"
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

// `text` as printed: each character that breaks a line, and each byte that
// starts no well-formed character, is a '?'.
std::string printable(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        const std::size_t n = decoded_at(text, i, &code);
        if (n == 0 || is_control(code)) {
            out += '?';
            i += n == 0 ? 1 : n;
        } else {
            out += text.substr(i, n);
            i += n;
        }
    }
    return out;
}

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool id_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-'; }

// The code unit of a \uXXXX at the start of `text`, or -1.
long unit_at(std::string_view text) {
    if (text.size() < 6 || text.substr(0, 2) != "\\u") return -1;
    for (std::size_t i = 2; i < 6; ++i)
        if (!is_hex(text[i])) return -1;
    return std::stol(std::string(text.substr(2, 4)), nullptr, 16);
}

std::string json_decoded(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        if (text[0] != '\\') {
            out += text[0];
            text.remove_prefix(1);
            continue;
        }
        const std::string_view simple = "\"\\/bfnrt";
        const std::string_view meant = "\"\\/\b\f\n\r\t";
        if (text.size() >= 2 && simple.find(text[1]) != std::string_view::npos) {
            out += meant[simple.find(text[1])];
            text.remove_prefix(2);
            continue;
        }
        const long unit = unit_at(text);
        if (unit < 0) {
            out += '?';
            text.remove_prefix(std::min<std::size_t>(2, text.size()));
            continue;
        }
        text.remove_prefix(6);
        const long next = unit_at(text);
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            out += utf8(static_cast<char32_t>(0x10000 + (unit - 0xD800) * 0x400 + (next - 0xDC00)));
            text.remove_prefix(6);
        } else {
            out += unit >= 0xD800 && unit <= 0xDFFF ? std::string("?") : utf8(static_cast<char32_t>(unit));
        }
    }
    return out;
}

std::string html_decoded(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t semicolon = text.find(';');
        std::string replacement;
        if (text[0] == '&' && semicolon != std::string_view::npos && semicolon < 10) {
            const std::string name(text.substr(1, semicolon - 1));
            if (name == "amp") replacement = "&";
            if (name == "lt") replacement = "<";
            if (name == "gt") replacement = ">";
            if (name == "quot") replacement = "\"";
            if (name == "apos") replacement = "'";
            const bool hex = name.size() > 2 && name[0] == '#' && (name[1] == 'x' || name[1] == 'X');
            const bool decimal = name.size() > 1 && name[0] == '#' && is_digit(name[1]);
            const std::string digits = hex ? name.substr(2) : decimal ? name.substr(1) : "";
            bool number = !digits.empty();
            for (const char c : digits) number = number && (hex ? is_hex(c) : is_digit(c));
            if (number) {
                const unsigned long code = std::stoul(digits, nullptr, hex ? 16 : 10);
                replacement = code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF
                                  ? std::string("?")
                                  : utf8(static_cast<char32_t>(code));
            }
        }
        if (replacement.empty()) {
            out += text[0];
            text.remove_prefix(1);
        } else {
            out += replacement;
            text.remove_prefix(semicolon + 1);
        }
    }
    return out;
}

// Whether `at` lies after a "<script" with no "</script" between.
bool in_script(std::string_view text, std::size_t at) {
    if (at == 0) return false;
    const std::size_t open = text.rfind("<script", at - 1);
    const std::size_t close = text.rfind("</script", at - 1);
    return open != std::string_view::npos && (close == std::string_view::npos || open > close);
}

// The title a page with a canonical link gives, decoded but not yet made
// printable; empty when none.
std::string named_title(std::string_view text, std::size_t link) {
    std::string_view rest = text.substr(link + 28);
    std::string_view video;
    for (const std::string_view site : {"https://www.youtube.com/watch?v=", "http://www.youtube.com/watch?v="}) {
        if (rest.substr(0, site.size()) != site || rest.size() < site.size() + 12) continue;
        video = rest.substr(site.size(), 11);
        const char after = rest[site.size() + 11];
        for (const char c : video)
            if (!id_char(c)) video = {};
        if (after != '"' && after != '&') video = {};
        rest = rest.substr(site.size() + 11);
    }
    if (video.empty()) return "";
    const std::size_t from = static_cast<std::size_t>(rest.data() - text.data());
    const std::size_t details = text.find("\"videoDetails\":{\"videoId\":\"", from);
    if (details != std::string_view::npos && in_script(text, details)) {
        const std::string field = std::string(video) + "\",\"title\":\"";
        if (text.substr(details + 27, field.size()) != field) return "";
        const std::string_view value = text.substr(details + 27 + field.size());
        std::size_t end = 0;
        while (end < value.size() && value[end] != '"') end += value[end] == '\\' ? 2 : 1;
        if (end >= value.size() || end > 1200) return "";
        return json_decoded(value.substr(0, end));
    }
    const std::size_t meta = text.find("<meta itemprop=\"videoId\" content=\"", from);
    if (meta == std::string_view::npos || text.substr(meta + 34, 12) != std::string(video) + "\"") return "";
    const std::size_t open = text.find("<title>");
    if (open == std::string_view::npos) return "";
    const std::size_t close = text.find("</title>", open + 7);
    if (close == std::string_view::npos || close - (open + 7) > 1210) return "";
    const std::string_view inner = text.substr(open + 7, close - (open + 7));
    if (inner.size() < 10 || inner.substr(inner.size() - 10) != " - YouTube") return "";
    return html_decoded(inner.substr(0, inner.size() - 10));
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
    if (const std::size_t link = page_text.find("<link rel=\"canonical\" href=\""); link != std::string_view::npos) {
        const std::string expected = printable(named_title(page_text, link));
        FUZZ_CHECK(found == !expected.empty());
        FUZZ_CHECK(!found || std::string_view(title.data()) == expected);
        return 0;
    }
    const std::size_t marker = page_text.find(title_marker, title_search_start);
    FUZZ_CHECK(found == (marker != std::string_view::npos));
    if (!found) return 0;

    const std::size_t start = marker + title_window_offset;
    const std::string_view window =
        start < page_text.size() ? page_text.substr(start, title_window_length) : std::string_view();
    const std::size_t length = strnlen(title.data(), title.size());
    FUZZ_CHECK(length < title.size());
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
