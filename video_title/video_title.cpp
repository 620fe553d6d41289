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
    std::memcpy(title.data(), page_text.data() + start, title_length);
    title[title_length] = '\0';
    return true;
}
