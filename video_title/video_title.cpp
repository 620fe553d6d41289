#include "video_title.h"

#include <algorithm>
#include <cstring>

namespace {

bool is_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the UTF-8 sequence that `lead` starts, or 0 when it starts none.
std::size_t utf8_sequence_length(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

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

// The window's length without a UTF-8 character that the window's end
// splits, judged by the page text that follows the window. Bytes that are not
// well-formed UTF-8 are kept as they are.
std::size_t without_split_character(std::string_view page_text, std::size_t start, std::size_t length) {
    std::size_t lead = length;
    while (lead > 0 && length - lead < 3 &&
           is_continuation_byte(static_cast<unsigned char>(page_text[start + lead - 1]))) {
        --lead;
    }
    if (lead == 0) {
        return length;
    }
    --lead;  // the byte before the run of continuation bytes
    const std::size_t sequence = utf8_sequence_length(static_cast<unsigned char>(page_text[start + lead]));
    if (sequence <= length - lead || start + lead + sequence > page_text.size()) {
        return length;  // complete, or not a character that the page text finishes
    }
    for (std::size_t i = length; i < lead + sequence; ++i) {
        if (!is_continuation_byte(static_cast<unsigned char>(page_text[start + i]))) {
            return length;
        }
    }
    return lead;
}

// Length of the well-formed UTF-8 character at the start of `bytes`
// (`left` of them), or 0 when none starts there: a stray continuation byte,
// an overlong form, a surrogate, a code point past U+10FFFF, or a character
// cut short.
std::size_t utf8_character_length(const unsigned char* bytes, std::size_t left) {
    const unsigned char lead = bytes[0];
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (left < length || bytes[1] < low || bytes[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!is_continuation_byte(bytes[i])) return 0;
    }
    return length;
}

// Copies `length` bytes of title into `to` as they are, but for a '?' in
// place of each control character (C0, DEL, C1) and of each byte that is not
// part of a well-formed UTF-8 character: a page's title must not move the
// cursor, retitle the window, clear the screen or break the line on a
// terminal. Returns the length copied, which is `length` or less.
std::size_t copy_printable(const char* from, std::size_t length, char* to) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(from);
    std::size_t out = 0;
    for (std::size_t i = 0; i < length;) {
        const std::size_t character = utf8_character_length(bytes + i, length - i);
        const bool control = character == 1 ? bytes[i] < 0x20 || bytes[i] == 0x7F
                                            : character == 2 && bytes[i] == 0xC2 && bytes[i + 1] < 0xA0;
        if (character == 0 || control) {
            to[out++] = '?';
            i += character == 0 ? 1 : character;
        } else {
            std::memcpy(to + out, from + i, character);
            out += character;
            i += character;
        }
    }
    return out;
}

}  // namespace

bool find_video_title(std::string_view page_text, TitleField& title) {
    if (page_text.size() < title_search_start) {
        return false;
    }
    // glibc's memmem skips ahead far faster than a search led by the
    // marker's first letter, which is common in page data.
    const void* hit = memmem(page_text.data() + title_search_start, page_text.size() - title_search_start,
                             title_marker.data(), title_marker.size());
    if (hit == nullptr) {
        return false;
    }
    const auto marker = static_cast<std::size_t>(static_cast<const char*>(hit) - page_text.data());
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
