#include "video_title.h"
#include "pages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

std::optional<std::string> title_of(const std::string& page) {
    TitleField title;
    title.fill('?');
    if (!find_video_title(page, title)) return std::nullopt;
    return std::string(title.data());
}

struct TitleCase {
    const char* name;
    std::string page;
    std::optional<std::string> expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class VideoTitleTable : public testing::TestWithParam<TitleCase> {};

TEST_P(VideoTitleTable, PrintsTheCutWindow) { EXPECT_EQ(title_of(GetParam().page), GetParam().expected); }

std::string letters(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// The site's layout: the player data names the title once as a plain string
// early on, the title marker follows past 60000, and later markers belong to
// other videos.
std::string realistic_page() {
    std::string page = filler_page(120000);
    const auto put = [&page](std::size_t at, const std::string& text) { page.replace(at, text.size(), text); };
    put(3000, "\"videoDetails\":{\"videoId\":\"aqz-KE-bpKQ\",\"title\":\"Big Buck Bunny\"},");
    put(20000, title_data("Seen too early"));
    put(64000, title_data("Big Buck Bunny 60fps 4K - Official Blender Foundation Short Film"));
    put(80000, title_data("Next video"));
    return page;
}

// A page whose text ends `after_start` characters past the window's start.
std::string page_ending_in_window(const std::string& title_text, std::size_t after_start) {
    std::string page = filler_page(70000, title_data(title_text), 65000);
    page.resize(65000 + 1 + title_window_offset + after_start);
    return page;
}

const std::string euro = "\xE2\x82\xAC";       // 3 bytes
const std::string smile = "\xF0\x9F\x98\x80";  // 4 bytes
const std::string e_acute = "\xC3\xA9";        // 2 bytes

INSTANTIATE_TEST_SUITE_P(
    Pages, VideoTitleTable,
    testing::Values(
        TitleCase{"realistic_page_takes_the_first_marker_after_the_start", realistic_page(),
                  "Big Buck Bunny 60fps 4K - Official Blender Foundation Short Film"},
        TitleCase{"marker_before_the_start_only", video_page("Too early", 30000), std::nullopt},
        TitleCase{"marker_straddling_the_start_is_not_seen", video_page("Straddling", 60000 - 1 - 1), std::nullopt},
        TitleCase{"empty_page", "", std::nullopt},
        // The marker is its 14 characters, whatever follows them.
        TitleCase{"marker_followed_by_other_letters",
                  filler_page(90000, "\"title\":{\"simplicity\":\"Other letters\"},", 70000), "Other letters"},
        TitleCase{"page_ends_right_after_the_marker", filler_page(70000, "\"title\":{\"simpl", 70000 - 15), ""},
        TitleCase{"marker_at_exactly_the_start", video_page("At the start", 60000 - 1), "At the start"},
        TitleCase{"page_of_60000_characters", filler_page(60000, title_data("x"), 59000), std::nullopt},
        TitleCase{"page_without_marker", filler_page(100000), std::nullopt},
        TitleCase{"title_of_99_characters", video_page(letters(99)), letters(99)},
        TitleCase{"title_of_100_characters_has_no_stray_quote", video_page(letters(100)), letters(100)},
        TitleCase{"title_of_101_characters", video_page(letters(101)), letters(101)},
        TitleCase{"title_of_150_characters_keeps_101", video_page(letters(150)), letters(101)},
        TitleCase{"escapes_are_printed_raw", video_page("Falcon Heavy \\u0026 Starman"),
                  "Falcon Heavy \\u0026 Starman"},
        TitleCase{"empty_title", video_page(""), ""},
        TitleCase{"escaped_quote_then_brace_is_not_an_end", video_page("Say \\\"}hi\\\" now"), "Say \\\"}hi\\\" now"},
        TitleCase{"escaped_backslash_then_end_pair_ends", video_page("C:\\\\"), "C:\\\\"},
        TitleCase{"quote_without_brace_is_kept", video_page("a \\\"quoted\\\" word"), "a \\\"quoted\\\" word"},
        TitleCase{"unescaped_quote_without_brace_is_kept", video_page("a \"quoted\" word"), "a \"quoted\" word"},
        TitleCase{"window_past_the_end_of_the_page", page_ending_in_window(letters(150), 40), letters(40)},
        TitleCase{"page_ends_where_the_window_starts", page_ending_in_window(letters(150), 0), ""},
        TitleCase{"page_ends_inside_the_skipped_characters",
                  page_ending_in_window("x", 0).substr(0, 65000 + 1 + 14 + 3), ""},
        TitleCase{"two_byte_character_split_by_the_window_end", video_page(letters(100) + e_acute + "z"), letters(100)},
        TitleCase{"three_byte_character_split_by_the_window_end", video_page(letters(99) + euro + "z"), letters(99)},
        TitleCase{"four_byte_character_split_by_the_window_end", video_page(letters(98) + smile + "z"), letters(98)},
        TitleCase{"character_ending_with_the_window_is_kept", video_page(letters(98) + euro + "zz"),
                  letters(98) + euro},
        TitleCase{"a_byte_that_is_not_utf8_is_kept_as_a_question_mark", video_page(letters(100) + "\xE2zz"),
                  letters(100) + "?"},
        // Every byte of the would-be character counts, its last one too.
        TitleCase{"lead_byte_whose_last_follower_is_no_continuation_is_kept", video_page(letters(100) + "\xE2\x82z"),
                  letters(100) + "?"},
        TitleCase{"two_bytes_whose_last_follower_is_no_continuation_are_kept", video_page(letters(99) + "\xE2\x82z"),
                  letters(99) + "??"},
        // F8 to FF lead no character at all.
        TitleCase{"byte_F8_leads_no_four_byte_character", video_page(letters(100) + "\xF8\x80\x80\x80z"),
                  letters(100) + "?"},
        TitleCase{"two_byte_character_split_by_the_window_end_at_the_end_of_the_page",
                  page_ending_in_window(letters(100) + e_acute, 102), letters(100)},
        TitleCase{"character_cut_by_the_end_of_the_page_is_kept", page_ending_in_window(letters(30) + euro, 32),
                  letters(30) + "??"},
        // A server that is not the site can send raw control bytes and broken
        // UTF-8: each control character and each stray byte is one '?'.
        TitleCase{"escape_sequences", video_page("\x1b]0;pwned\x07\x1b[2J\x1b[31mRED"), "?]0;pwned??[2J?[31mRED"},
        TitleCase{"carriage_return_line_feed_and_tab", video_page("RED\rOVER\nSECOND\tLINE"), "RED?OVER?SECOND?LINE"},
        TitleCase{"the_edges_of_the_c0_range_and_del", video_page("\x01\x1f \x7e\x7f"), "?? ~?"},
        TitleCase{"c1_controls_as_utf8",
                  video_page("\xC2\x80\xC2\x9B"
                             "31m\xC2\x9F\xC2\xA0"),
                  "??31m?\xC2\xA0"},
        TitleCase{"a_lone_csi_byte_and_ff",
                  video_page("\x9B"
                             "31m\xFF"),
                  "?31m?"},
        TitleCase{"overlong_forms", video_page("\xC0\xAF\xC1\xBF\xE0\x80\xAF\xF0\x80\x80\xAF"), "???????????"},
        TitleCase{"surrogates_and_past_the_last_code_point",
                  video_page("\xED\xA0\x80\xED\xBF\xBF\xF4\x90\x80\x80\xF5\x80"), "????????????"},
        TitleCase{"a_character_cut_short_inside_the_title",
                  video_page("a\xE2\x82"
                             "b\xF0\x9F\x98"
                             "c"),
                  "a??b???c"},
        TitleCase{"well_formed_characters_at_each_edge_are_kept",
                  video_page(e_acute + euro + smile +
                             "\xC2\xA0\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80"
                             "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"),
                  e_acute + euro + smile +
                      "\xC2\xA0\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80"
                      "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"}),
    [](const testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

}  // namespace
