// Any page text: the title is a prefix of the window with each control
// character and each byte outside well-formed UTF-8 made a '?', so that every
// printed byte is allowed; it ends at the first unescaped end pair or at the
// window's end, and an uncut title never stops inside a UTF-8 character that
// the page text completes.
#include "check.h"
#include "video_title.h"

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

// Where the UTF-8 sequence that ends `text` unfinished starts, or npos.
std::size_t unfinished_sequence_start(std::string_view text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const char c = text[text.size() - back];
        if (is_continuation_byte(c)) continue;
        return sequence_length(c) > back ? text.size() - back : std::string_view::npos;
    }
    return std::string_view::npos;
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

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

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

    if (taken == window.size()) {
        // Uncut at the window's end: an unfinished character here must be one
        // that the page text does not finish either.
        const std::size_t lead = unfinished_sequence_start(window);
        if (lead != std::string_view::npos) {
            const std::size_t end = start + lead + sequence_length(window[lead]);
            bool finished = end <= page_text.size();
            for (std::size_t i = start + window.size(); finished && i < end; ++i) {
                finished = is_continuation_byte(page_text[i]);
            }
            FUZZ_CHECK(!finished);
        }
    } else if (!end_pair_at(page_text, start, taken)) {
        // Shortened without an end pair: only a character split by the
        // window's end was left out, and the page text finishes it.
        const std::string_view dropped = window.substr(taken);
        FUZZ_CHECK(sequence_length(dropped[0]) > dropped.size());
        for (std::size_t i = 1; i < dropped.size(); ++i) FUZZ_CHECK(is_continuation_byte(dropped[i]));
        FUZZ_CHECK(start + taken + sequence_length(dropped[0]) <= page_text.size());
    }
    return 0;
}
