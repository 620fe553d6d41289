#include "video_title.h"

#include "messages.h"
#include "site_page.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Where the site's data for a video holds its title: the player's data
// (late 2020 on, the mobile page too), then the layouts of 2014 to early 2020.
constexpr std::string_view title_field = "\",\"title\":\"";
constexpr std::string_view meta_video_id = "<meta itemprop=\"videoId\" content=\"";
constexpr std::string_view title_start = "<title>";
constexpr std::string_view title_end = "</title>";
constexpr std::string_view title_suffix = " - YouTube";
// The longest character reference taken, "&" to ";": "&#x10FFFF;".
constexpr std::size_t longest_reference = 10;

using DecodedTitle = std::array<char, longest_title>;

// Where the title ends inside window [start, start + length) of the page text:
// at the first double quote that is not escaped by an odd run of backslashes
// and is followed by a right brace (which may lie just past the window).
std::size_t end_pair_position(std::string_view page_text, std::size_t start, std::size_t length) {
    std::size_t backslashes = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = page_text[start + i];
        if (c == '"' && backslashes % 2 == 0 && start + i + 1 < page_text.size() && page_text[start + i + 1] == '}') {
            return i;
        }
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    return length;
}

// The window's length without a character that its end splits: a
// well-formed UTF-8 character of the page text that starts inside the window
// and ends past it. Every other byte stays, to be shown as it is or as '?'.
std::size_t without_split_character(std::string_view page_text, std::size_t start, std::size_t length) {
    const char* const bytes = page_text.data() + start;
    const std::size_t left = page_text.size() - start;
    for (std::size_t i = 0; i < length;) {
        const std::size_t character = utf8_length(bytes + i, left - i);
        if (character > length - i) {
            return i;
        }
        i += character == 0 ? 1 : character;
    }
    return length;
}

// The title of a page that does not name itself: the window after the
// first marker from position 60000 on, cut.
bool window_title(std::string_view page_text, TitleField& title) {
    if (page_text.size() < title_search_start) {
        return false;
    }
    // glibc's memmem skips ahead far faster than a search led by the
    // marker's first letter, which is common in page data.
    const std::size_t marker = find_from(page_text, title_search_start, title_marker);
    if (marker == std::string_view::npos) {
        return false;
    }
    const std::size_t start = marker + title_window_offset;
    if (start >= page_text.size()) {
        title[0] = '\0';  // the page text ends before the window begins
        return true;
    }
    const std::size_t length = std::min(title_window_length, page_text.size() - start);
    std::size_t title_length = end_pair_position(page_text, start, length);
    if (title_length == length) {
        title_length = without_split_character(page_text, start, length);
    }
    title[copy_printable(page_text.data() + start, title_length, title.data())] = '\0';
    return true;
}

// Writes `code` (below U+110000, no surrogate) as UTF-8 and returns its length.
std::size_t put_utf8(char32_t code, char* to) {
    if (code < 0x80) {
        to[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        to[0] = static_cast<char>(0xC0 | code >> 6);
        to[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        to[0] = static_cast<char>(0xE0 | code >> 12);
        to[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        to[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    to[0] = static_cast<char>(0xF0 | code >> 18);
    to[1] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
    to[2] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    to[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of the "\uXXXX" at `at` in text of `length` bytes, or -1
// when there is none there.
long json_code_unit(const char* text, std::size_t length, std::size_t at) {
    if (length - at < 6 || text[at] != '\\' || text[at + 1] != 'u') return -1;
    long unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hex_digit(text[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high_surrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Length of the JSON string's text at `at` up to its first double quote not
// escaped by a backslash, or npos when the page text has none within
// longest_title bytes.
std::size_t json_string_length(std::string_view page_text, std::size_t at) {
    for (std::size_t i = 0; i <= longest_title && at + i < page_text.size();) {
        const char c = page_text[at + i];
        if (c == '"') return i;
        i += c == '\\' ? 2 : 1;
    }
    return std::string_view::npos;
}

// Decodes the JSON string text `text` into `to`, which is never longer, and
// returns the decoded length. A NUL decoded stays in it. An escape that
// JSON does not know is one '?' for the backslash and the byte after it; a
// surrogate that is not half of a pair is one '?'.
std::size_t decode_json(const char* text, std::size_t length, char* to) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < length;) {
        if (text[i] != '\\') {
            to[out++] = text[i++];
            continue;
        }
        const char escaped = i + 1 < length ? text[i + 1] : '\0';
        const char* const simple = std::strchr("\"\\/bfnrt", escaped);
        if (escaped != '\0' && simple != nullptr) {
            to[out++] = "\"\\/\b\f\n\r\t"[simple - "\"\\/bfnrt"];
            i += 2;
            continue;
        }
        const long unit = json_code_unit(text, length, i);
        if (unit < 0) {
            to[out++] = '?';
            i += 2;
            continue;
        }
        i += 6;
        const long low = is_high_surrogate(unit) ? json_code_unit(text, length, i) : -1;
        if (is_low_surrogate(low)) {
            out += put_utf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), to + out);
            i += 6;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            to[out++] = '?';
        } else {
            out += put_utf8(static_cast<char32_t>(unit), to + out);
        }
    }
    return out;
}

// The character that the reference `name` (between "&" and ";") stands
// for, written into `to`; returns its length, or 0 when it is no reference
// that is decoded (the text then stays as written).
std::size_t decode_reference(std::string_view name, char* to) {
    constexpr std::string_view named[] = {"amp", "lt", "gt", "quot", "apos"};
    constexpr char characters[] = {'&', '<', '>', '"', '\''};
    for (std::size_t k = 0; k < std::size(named); ++k) {
        if (name == named[k]) {
            to[0] = characters[k];
            return 1;
        }
    }
    if (name.size() < 2 || name[0] != '#') return 0;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::size_t digits = hex ? 2 : 1;
    if (name.size() == digits) return 0;
    char32_t code = 0;  // at most 7 digits: no overflow
    for (std::size_t i = digits; i < name.size(); ++i) {
        const int digit = hex ? hex_digit(name[i]) : (name[i] >= '0' && name[i] <= '9' ? name[i] - '0' : -1);
        if (digit < 0) return 0;
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {  // a NUL is shown as '?' later
        to[0] = '?';
        return 1;
    }
    return put_utf8(code, to);
}

// Decodes the character references of HTML text `text` into `to`, which is
// never longer, and returns the decoded length. An "&" that starts no
// reference taken stays as it is.
std::size_t decode_html(const char* text, std::size_t length, char* to) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < length;) {
        if (text[i] == '&') {
            const std::size_t reach = std::min(longest_reference, length - i);
            const void* semicolon = std::memchr(text + i + 1, ';', reach - 1);
            if (semicolon != nullptr) {
                const auto end = static_cast<std::size_t>(static_cast<const char*>(semicolon) - text);
                if (const std::size_t n = decode_reference(std::string_view(text + i + 1, end - i - 1), to + out)) {
                    out += n;
                    i = end + 1;
                    continue;
                }
            }
        }
        to[out++] = text[i++];
    }
    return out;
}

// The decoded title of the video `page` names, from the player's data or the
// old layouts' head, into `decoded`; its length, or 0 when there is none.
std::size_t named_video_title(std::string_view page_text, const PageName& page, DecodedTitle& decoded) {
    const std::size_t details = find_from(page_text, page.after, video_details);
    if (details != std::string_view::npos && inside_script(page_text, details)) {
        const std::size_t id = details + video_details.size();
        const std::size_t text = id + page.id.size() + title_field.size();
        if (!holds_at(page_text, id, page.id) || !holds_at(page_text, id + page.id.size(), title_field)) {
            return 0;
        }
        const std::size_t length = json_string_length(page_text, text);
        return length == std::string_view::npos ? 0 : decode_json(page_text.data() + text, length, decoded.data());
    }
    // Before late 2020 the description was HTML text with bare quotes, in
    // which the marker above proves nothing.
    const std::size_t meta = find_from(page_text, page.after, meta_video_id);
    const std::size_t id = meta + meta_video_id.size();
    if (meta == std::string_view::npos || !holds_at(page_text, id, page.id) ||
        !holds_at(page_text, id + page.id.size(), "\"")) {
        return 0;
    }
    const std::size_t start = find_from(page_text, 0, title_start);
    if (start == std::string_view::npos) {
        return 0;
    }
    const std::size_t text = start + title_start.size();
    const std::size_t end =
        find_from(page_text, text, title_end, longest_title + title_suffix.size() + title_end.size());
    // A suffix that reached back into "<title>" would hold its '>'.
    if (end == std::string_view::npos || !holds_at(page_text, end - title_suffix.size(), title_suffix)) {
        return 0;
    }
    return decode_html(page_text.data() + text, end - title_suffix.size() - text, decoded.data());
}

}  // namespace

bool find_video_title(std::string_view page_text, TitleField& title) {
    const PageName page = name_page(page_text);
    if (page.kind == PageKind::unnamed) {
        return window_title(page_text, title) && title[0] != '\0';
    }
    if (page.kind != PageKind::video) {
        return false;
    }
    DecodedTitle decoded;
    const std::size_t length = named_video_title(page_text, page, decoded);
    title[copy_printable(decoded.data(), length, title.data())] = '\0';
    return length > 0;
}
