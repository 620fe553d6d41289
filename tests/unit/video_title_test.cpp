/*
 * Checks find_video_title by building synthetic pages, running each through title_of, and
 * comparing the result with the expected title or with none. The first table has pages without a
 * canonical link, where the title is a 101-byte window after the first marker at or past 60000,
 * printed with its escapes undecoded. The second has pages with a canonical link, where the title
 * must come from data about the linked video and its escapes or references are decoded. The
 * builders overwrite filler in place, so each offset in a case is the position the search meets.
 * Both tables run the same test body.
 */
#include "video_title.h"
#include "pages.h"

#include "cases.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using cases::PrintTo;

// Runs the search on one page and turns its two outputs, the returned flag and the filled field,
// into one optional, so a case can tell no title from any title text. The field is looked at only
// when the search returns true.
std::optional<std::string> title_of(const std::string& page) {
    TitleField title;
    // Filling with a visible non-zero character means that a terminator found below was written by
    // the search. A zeroed field would end the string by itself and hide a missing terminator.
    title.fill('?');
    // The block has to stay alive until the search returns, because the view passed to it does not
    // own its bytes.
    const auto block = exact_block(page);
    // The length comes from page, since the view needs an explicit one: the search must stop at
    // that length and not at a terminator.
    if (!find_video_title(std::string_view(block.get(), page.size()), title)) return std::nullopt;
    // Reads the field as a C string, so the result ends at its first zero byte. A title with an
    // embedded zero would come back short, which is why the escaped_nul case expects a question
    // mark in that place.
    return std::string(title.data());
}

// One row of either table. Rows own their strings because most pages are assembled from
// temporaries that are gone once the row is built.
struct TitleCase {
    // Goes through cases::case_name, which is given to gtest as the name generator. Gtest requires
    // generated names to be unique within an instantiation and to hold only letters, digits and
    // underscores, so keep new names in that form.
    const char* name;
    // A page written as a plain literal ends at its first zero byte when converted to std::string,
    // so a page that needs a raw zero byte must be built with an explicit length.
    std::string page;
    // nullopt means the search must return false. An empty string would instead demand success
    // with an empty title, and the empty-title rows expect nullopt.
    std::optional<std::string> expected;
};

// Shared by the two instantiations below, Pages and NamedPages. Gtest tells them apart by that
// prefix, so a third table needs a prefix of its own.
class VideoTitleTable : public testing::TestWithParam<TitleCase> {};

// Compares optionals, so a missing title fails against any expected text, and a found title fails
// against nullopt.
TEST_P(VideoTitleTable, PrintsTheCutWindow) { EXPECT_EQ(title_of(GetParam().page), GetParam().expected); }

// Makes text in which position shows: letters(n) is a prefix of letters(m) for n up to m, so a
// 150-letter title cut to 101 must equal letters(101). A window that began a few bytes early or
// late would start with the wrong letter.
std::string letters(std::size_t count) {
    std::string text;
    // The alphabet repeats every 26 letters: index 25 gives z, index 26 gives a again, and index
    // 100, the last one the window holds, gives w because 100 % 26 is 22.
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// The site's layout: the player data names the title once as a plain string
// early on, the title marker follows past 60000, and later markers belong to
// other videos.
std::string realistic_page() {
    // No canonical link is put into this page, so the title comes from the marker search and not
    // from the player data placed at 3000.
    std::string page = filler_page(120000);
    // Replaces exactly as many characters as it writes, so the page keeps its length and the other
    // offsets stay true. Inserting would shift everything placed after it.
    const auto put = [&page](std::size_t at, const std::string& text) { page.replace(at, text.size(), text); };
    // Here the title is a plain string and not an object, so these bytes do not form the marker.
    // The shorter title in it would show up in the result if they were taken for one.
    put(3000, "\"videoDetails\":{\"videoId\":\"aqz-KE-bpKQ\",\"title\":\"Big Buck Bunny\"},");
    // A complete marker before 60000, which must be passed over even though it is the first on the
    // page.
    put(20000, title_data("Seen too early"));
    // The expected one: the first marker past 60000. Its 64 characters fit in the 101-byte window,
    // so the title ends at its closing quote and brace and not at the window's edge.
    put(64000, title_data("Big Buck Bunny 60fps 4K - Official Blender Foundation Short Film"));
    // Also past 60000, so it checks that the search stops at the first match and does not go on to
    // the last.
    put(80000, title_data("Next video"));
    return page;
}

// A page whose text ends `after_start` characters past the window's start.
std::string page_ending_in_window(const std::string& title_text, std::size_t after_start) {
    // The title data goes in at 65000, past the search start, and the 5000 characters after it
    // leave room for the page to be cut anywhere in the window.
    std::string page = filler_page(70000, title_data(title_text), 65000);
    // The 1 steps over the quote before the marker, and title_window_offset leads from the marker
    // to the title's first byte. With after_start at 40 the page ends after the 40th title byte,
    // so letters(150) yields letters(40). Keep the sum below 70000: resize would otherwise
    // lengthen the page with zero bytes.
    page.resize(65000 + 1 + title_window_offset + after_start);
    return page;
}

// The window counts bytes, so these widths decide where a character is split. After 99 letters the
// 101-byte window holds two of this character's three bytes, and the partial character is dropped,
// leaving 99 letters. After 98 letters it fits exactly and is kept.
const std::string euro = "\xE2\x82\xAC";       // 3 bytes
// After 98 letters the window holds three of the four bytes, so the result falls back to the 98
// letters.
const std::string smile = "\xF0\x9F\x98\x80";  // 4 bytes
// After 100 letters only the first byte is inside the window, so the result is the 100 letters.
const std::string e_acute = "\xC3\xA9";        // 2 bytes

// Rows for the window rule. A title ends at an unescaped quote followed by a brace; a quote alone
// is kept, so a page that stops after ab and a quote gives both. With 100 letters the closing
// quote is byte 101 and its brace lies just outside, yet the quote must not be printed. A
// well-formed character split by the window's end is dropped, but one cut by the page's end
// becomes a question mark for each byte left.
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
        TitleCase{"marker_one_letter_short", filler_page(90000, "\"title\":{\"simpXicity\":\"Other\"},", 70000),
                  std::nullopt},
        TitleCase{"a_page_of_100_bytes", filler_page(100), std::nullopt},
        TitleCase{"page_ends_in_the_title", filler_page(70000) + "\"title\":{\"simpleText\":\"ab\"", "ab\""},
        TitleCase{"page_ends_in_a_character", filler_page(70000) + "\"title\":{\"simpleText\":\"ab\xE2", "ab?"},
        TitleCase{"page_ends_right_after_the_marker", filler_page(70000, "\"title\":{\"simpl", 70000 - 15),
                  std::nullopt},
        TitleCase{"marker_at_exactly_the_start", video_page("At the start", 60000 - 1), "At the start"},
        TitleCase{"page_of_60000_characters", filler_page(60000, title_data("x"), 59000), std::nullopt},
        TitleCase{"page_without_marker", filler_page(100000), std::nullopt},
        TitleCase{"title_of_99_characters", video_page(letters(99)), letters(99)},
        TitleCase{"title_of_100_characters_has_no_stray_quote", video_page(letters(100)), letters(100)},
        TitleCase{"title_of_101_characters", video_page(letters(101)), letters(101)},
        TitleCase{"title_of_150_characters_keeps_101", video_page(letters(150)), letters(101)},
        TitleCase{"escapes_are_printed_raw", video_page("Falcon Heavy \\u0026 Starman"),
                  "Falcon Heavy \\u0026 Starman"},
        TitleCase{"empty_title", video_page(""), std::nullopt},
        TitleCase{"escaped_quote_then_brace_is_not_an_end", video_page("Say \\\"}hi\\\" now"), "Say \\\"}hi\\\" now"},
        TitleCase{"escaped_backslash_then_end_pair_ends", video_page("C:\\\\"), "C:\\\\"},
        TitleCase{"quote_without_brace_is_kept", video_page("a \\\"quoted\\\" word"), "a \\\"quoted\\\" word"},
        TitleCase{"unescaped_quote_without_brace_is_kept", video_page("a \"quoted\" word"), "a \"quoted\" word"},
        TitleCase{"window_past_the_end_of_the_page", page_ending_in_window(letters(150), 40), letters(40)},
        TitleCase{"page_ends_where_the_window_starts", page_ending_in_window(letters(150), 0), std::nullopt},
        TitleCase{"page_ends_inside_the_skipped_characters",
                  page_ending_in_window("x", 0).substr(0, 65000 + 1 + 14 + 3), std::nullopt},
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
        // At the window's end only a well-formed character cut short is
        // dropped: bytes that start none are each a '?'.
        TitleCase{"byte_F5_at_the_window_end", video_page(letters(100) + "\xF5\x80\x80\x80z"), letters(100) + "?"},
        TitleCase{"overlong_lead_at_the_window_end", video_page(letters(100) + "\xC0\x80z"), letters(100) + "?"},
        TitleCase{"surrogate_cut_by_the_window_end", video_page(letters(99) + "\xED\xA0\x80z"), letters(99) + "??"},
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
        // Line and paragraph separators end a line; the bidirectional
        // embeddings, overrides and isolates reorder the rest of it. Their
        // neighbours, and the zero-width characters and marks, are kept.
        TitleCase{"characters_that_end_or_reorder_a_line",
                  video_page("a\u2028b\u2029c\u202A\u202B\u202C\u202D\u202Ed\u2066\u2067\u2068\u2069e"),
                  "a?b?c?????d????e"},
        TitleCase{"their_neighbours_and_the_marks_are_kept",
                  video_page("\u2027\u202F\u2065\u206A\u200B\u200C\u200D\u200E\u200F"),
                  "\u2027\u202F\u2065\u206A\u200B\u200C\u200D\u200E\u200F"},
        TitleCase{"a_lone_csi_byte_and_ff",
                  video_page("\x9B"
                             "31m\xFF"),
                  "?31m?"},
        TitleCase{"overlong_forms", video_page("\xC0\xAF\xC1\xBF\xE0\x80\xAF\xF0\x80\x80\xAF"), "???????????"},
        TitleCase{"surrogates_and_past_the_last_code_point",
                  video_page("\xED\xA0\x80\xED\xBF\xBF\xF4\x90\x80\x80\xF5\x80"), "????????????"},
        TitleCase{"edges_of_well_formed_utf8",
                  video_page("\xEF\xBF\xBD|\xE0\x9F\xBF|\xF0\x8F\xBF\xBF|\xF5\x80\x80\x80|\xC3\x84"),
                  "\xEF\xBF\xBD|???|????|????|\xC3\x84"},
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
    cases::case_name);

// Pages that name themselves: the title of the video the canonical link
// names, from the site's data for it, whatever else the page holds.
const std::string own_video = "aqz-KE_bp9Q";
// The address goes in as given, without escaping, so a caller with a second query parameter must
// write its ampersand as a reference, as the playlist case does.
std::string canonical(const std::string& address) { return "<link rel=\"canonical\" href=\"" + address + "\">"; }
// Built from own_video during static initialization. Within one source file such objects are
// initialized in the order they are defined, so own_video has to stay above this line.
const std::string own_canonical = canonical("https://www.youtube.com/watch?v=" + own_video);

// The player's data as a script holds it, for video `id` with `title` as
// the page writes it (JSON-escaped).
std::string player_data(const std::string& title, const std::string& id = own_video) {
    // The title is inserted untouched, so the caller must escape quotes and backslashes: a bare
    // quote would end the title early. The id comes before the title, as in the marker text that
    // the fakes below imitate. A comma follows the closing quote, so the quote-and-brace ending of
    // the window rule does not occur here.
    return "<script>var ytInitialPlayerResponse = {\"videoDetails\":{\"videoId\":\"" + id + "\",\"title\":\"" + title +
           "\",\"lengthSeconds\":\"1\"}};</script>";
}
// The head of the layouts of 2014 to early 2020: the title as HTML text, and
// the video's id in a meta tag of the body.
std::string old_title(const std::string& title) { return "<title>" + title + " - YouTube</title>"; }
// Ties an old head to a video: the head's title counts only if this id equals the linked one in
// full. One extra character after the id, or no tag at all, gives no title.
std::string meta_video_id(const std::string& id = own_video) {
    return "<meta itemprop=\"videoId\" content=\"" + id + "\">";
}

// A page of 150000 characters: `head` at 100, the canonical link at 2000,
// `first` at 4000 and `second` at 70000, past the window rule's start.
std::string named_page(const std::string& first, const std::string& second = "",
                       const std::string& link = own_canonical, const std::string& head = "") {
    // Far longer than 60000, so the marker search would have room to run on these pages. Rows that
    // expect nullopt therefore show that it was not used.
    std::string page = filler_page(150000);
    // Length is preserved only while the text fits before the page's end, and a long text
    // overwrites what lies after it. The longest old head, with a 1201-byte title, takes 1226
    // bytes and ends at 1326, clear of the link at 2000. An empty text changes nothing.
    const auto put = [&page](std::size_t at, const std::string& text) { page.replace(at, text.size(), text); };
    // Lies before the link, where an old title element is still read but player data is not: the
    // same player data that works at 4000 gives no title here.
    put(100, head);
    put(2000, link);
    // Directly after the link, so when this text holds several candidates, their order in it
    // decides which one the search meets first.
    put(4000, first);
    // Used for a title marker that the window rule would accept at this offset. Pages with a
    // canonical link must ignore it, even when the link says only undefined.
    put(70000, second);
    return page;
}
// Joins the three parts an old layout needs: the title element before the link, the link, and the
// meta tag after it. There is no player data, since its marker in a script would stop the head
// from being read. Passing another body tests a wrong or absent id.
std::string old_page(const std::string& html_title, const std::string& body = meta_video_id()) {
    return named_page(body, "", own_canonical, old_title(html_title));
}

// Text that an uploader, a commenter or another video's page writes, as the
// site writes it into a page: JSON-escaped in a script, entities in an
// attribute, bare quotes in the old layouts' HTML text; and unescaped, as
// the site never writes it, to show that the fixture reaches the search.
const std::string fake_markers = "\"videoDetails\":{\"videoId\":\"" + own_video + "\",\"title\":\"Fake\"";
// Each quote has a backslash before it, so the bytes differ from the real marker even inside a
// script, where the marker is looked for. The tail imitates an old title element with its angle
// brackets written as escapes.
const std::string json_escaped_fake = "\\\"videoDetails\\\":{\\\"videoId\\\":\\\"" + own_video +
                                      "\\\",\\\"title\\\":\\\"Fake\\\" \\u003ctitle\\u003eFake - YouTube";
// Adds the text without escaping it, so the caller decides whether it arrives escaped or bare. The
// bare form breaks out of the description string and gives Fake, which proves that the escaped
// form was in a place the search reads and was refused for its escaping.
std::string in_script(const std::string& text) {
    return "<script>var d = {\"shortDescription\":\"" + text + "\"};</script>";
}
// Differs from the real marker in two ways: its quotes are written as references, and it is in an
// attribute and not in a script.
const std::string attribute_escaped_fake =
    "<meta name=\"description\" content=\"&quot;videoDetails&quot;:{&quot;videoId&quot;:&quot;" + own_video +
    "&quot;,&quot;title&quot;:&quot;Fake&quot;\">";
// Holds a video id and two titles in the marker's form, but no videoDetails. Placed ahead of the
// real player data, it shows that a nearby id or title is not enough to be taken for the page's
// own.
const std::string recommendation =
    "<script>var r = {\"compactVideoRenderer\":{\"videoId\":\"Zj1NGbyL2xM\",\"title\":{\"simpleText\":\"Next video\"}},"
    "\"chapterRenderer\":{\"title\":{\"simpleText\":\"Intro\"}}};</script>";

// Made for the length limit, where only the count matters. The parentheses are needed: with
// braces, std::string would take the two values as a list of characters and not as a count and a
// fill.
std::string bytes_of(std::size_t count, char c = 'a') { return std::string(count, c); }

// Rows for pages with a canonical link. An overlong title is refused and not cut, and the limit
// counts bytes as written: 1199 letters plus a six-byte escape are 1205, over 1200, though they
// decode to 1200. Surrogate halves D83D and DE00 join to 1F600, the four bytes of smile; a high
// half followed by an ordinary escape gives one question mark and leaves that escape to be
// decoded. A reference to an impossible code point becomes a question mark, while a malformed or
// unknown one stays as written.
INSTANTIATE_TEST_SUITE_P(
    NamedPages, VideoTitleTable,
    testing::Values(
        // The player's data.
        TitleCase{"player_data", named_page(player_data("Big Buck Bunny")), "Big Buck Bunny"},
        TitleCase{"player_data_under_an_http_link",
                  named_page(player_data("Over http"), "", canonical("http://www.youtube.com/watch?v=" + own_video)),
                  "Over http"},
        // A short's page and a live stream's, read as a watch page.
        TitleCase{"a_short",
                  named_page(player_data("A short"), "", canonical("https://www.youtube.com/shorts/" + own_video)),
                  "A short"},
        TitleCase{"a_live_stream",
                  named_page(player_data("Live now"), "", canonical("https://www.youtube.com/live/" + own_video)),
                  "Live now"},
        TitleCase{
            "a_short_then_a_slash",
            named_page(player_data("A short"), "", canonical("https://www.youtube.com/shorts/" + own_video + "/")),
            std::nullopt},
        TitleCase{"a_video_in_a_playlist",
                  named_page(player_data("In a list"), "",
                             canonical("https://www.youtube.com/watch?v=" + own_video + "&amp;list=PLx")),
                  "In a list"},
        TitleCase{"player_data_of_another_video", named_page(player_data("Other", "Zj1NGbyL2xM")), std::nullopt},
        TitleCase{"player_data_without_its_title",
                  named_page("<script>x = {\"videoDetails\":{\"videoId\":\"" + own_video +
                             "\",\"lengthSeconds\":\"1\"}}</script>"),
                  std::nullopt},
        // Once the marker is in a script, the old layouts' head is not read.
        TitleCase{
            "player_data_of_another_video_and_an_old_head",
            named_page(player_data("Other", "Zj1NGbyL2xM") + meta_video_id(), "", own_canonical, old_title("Head")),
            std::nullopt},
        TitleCase{"player_data_before_the_canonical_link_is_not_seen",
                  named_page("", "", own_canonical, player_data("Too early")), std::nullopt},
        TitleCase{"the_first_player_data_after_the_link_counts",
                  named_page(player_data("First") + player_data("Second")), "First"},
        TitleCase{"a_title_of_1200_bytes", named_page(player_data(bytes_of(1200))), bytes_of(1200)},
        TitleCase{"a_title_of_1201_bytes", named_page(player_data(bytes_of(1201))), std::nullopt},
        TitleCase{"an_escape_that_passes_1200_bytes", named_page(player_data(bytes_of(1199) + "\\u0041")),
                  std::nullopt},
        TitleCase{"a_title_the_page_does_not_end",
                  named_page("").append("<script>{\"videoDetails\":{\"videoId\":\"" + own_video + "\",\"title\":\"ab"),
                  std::nullopt},
        TitleCase{"an_empty_title", named_page(player_data("")), std::nullopt},
        TitleCase{"the_last_character_of_the_plane", named_page(player_data("a\\uFFFFb")),
                  "a\xEF\xBF\xBF"
                  "b"},
        TitleCase{"a_pair_whose_low_half_is_its_least", named_page(player_data("\\uD83D\\uDC00")), "\xF0\x9F\x90\x80"},
        // JSON's escapes.
        TitleCase{"escaped_quote_backslash_and_slash", named_page(player_data("Say \\\"hi\\\" \\\\ \\/ C:\\\\")),
                  "Say \"hi\" \\ / C:\\"},
        TitleCase{"escaped_controls", named_page(player_data("a\\bb\\fc\\nd\\re\\tf")), "a?b?c?d?e?f"},
        TitleCase{"unicode_escapes_either_case", named_page(player_data("Falcon Heavy \\u0026 Starman \\u00E9\\u00e9")),
                  "Falcon Heavy & Starman \xC3\xA9\xC3\xA9"},
        TitleCase{"a_surrogate_pair", named_page(player_data("\\uD83D\\uDE00\\ud83d\\ude00")), smile + smile},
        TitleCase{"lone_surrogates", named_page(player_data("a\\uD83Db\\uDE00c\\uD83D\\u0041")), "a?b?c?A"},
        TitleCase{"unknown_escape", named_page(player_data("a\\xb\\'c")), "a?b?c"},
        TitleCase{"short_unicode_escape", named_page(player_data("ab\\u00")), "ab?00"},
        TitleCase{"escaped_nul", named_page(player_data("a\\u0000b")), "a?b"},
        TitleCase{"escaped_characters_that_end_or_reorder_a_line", named_page(player_data("a\\u202Eb\\u2028c\\u2069d")),
                  "a?b?c?d"},
        TitleCase{"raw_bytes_in_the_data",
                  named_page(player_data("a\x1b[2J\xFF\xE2\x80\xAE"
                                         "b")),
                  "a?[2J??b"},
        // The old layouts' head.
        TitleCase{"old_head", old_page("96neko - orange"), "96neko - orange"},
        TitleCase{"old_head_keeps_a_double_space", old_page("Chicken!  (In the Fryer)"), "Chicken!  (In the Fryer)"},
        TitleCase{"old_head_of_another_video", old_page("Other", meta_video_id("Zj1NGbyL2xM")), std::nullopt},
        TitleCase{"old_head_with_a_longer_id", old_page("Other", meta_video_id(own_video + "x")), std::nullopt},
        TitleCase{"old_head_without_the_meta_tag", old_page("Head", ""), std::nullopt},
        TitleCase{"old_head_without_the_suffix", named_page(meta_video_id(), "", own_canonical, "<title>Head</title>"),
                  std::nullopt},
        TitleCase{"old_head_of_1200_bytes", old_page(bytes_of(1200)), bytes_of(1200)},
        TitleCase{"old_head_of_1201_bytes", old_page(bytes_of(1201)), std::nullopt},
        TitleCase{"old_head_that_is_empty", old_page(""), std::nullopt},
        TitleCase{"named_references", old_page("&quot;I May Fall&quot; &amp; &lt;b&gt; &apos;x&apos;"),
                  "\"I May Fall\" & <b> 'x'"},
        TitleCase{"numeric_references", old_page("Chessboxin&#39; &#233;&#xE9;&#XE9; &#x10FFFF; &#1114111;"),
                  "Chessboxin' \xC3\xA9\xC3\xA9\xC3\xA9 \xF4\x8F\xBF\xBF \xF4\x8F\xBF\xBF"},
        TitleCase{"references_to_no_character", old_page("&#0;&#xD800;&#x110000;&#1114112;"), "????"},
        TitleCase{"references_that_stay_as_written", old_page("&nbsp; & &; &#; &#x; &#12a; &#x0010FFFF; &amp"),
                  "&nbsp; & &; &#; &#x; &#12a; &#x0010FFFF; &amp"},
        TitleCase{"references_to_characters_that_break_the_line", old_page("a&#27;[2J&#x202E;b&#10;c"), "a?[2J?b?c"},
        // What others write cannot pass for the site's data.
        TitleCase{"markers_json_escaped_in_a_description",
                  named_page(in_script(json_escaped_fake) + player_data("Real")), "Real"},
        TitleCase{"markers_unescaped_in_a_script", named_page(in_script(fake_markers) + player_data("Real")), "Fake"},
        TitleCase{"markers_attribute_escaped", named_page(attribute_escaped_fake + player_data("Real")), "Real"},
        TitleCase{"markers_in_the_old_layouts_html_text",
                  named_page("<p id=\"eow-description\">" + fake_markers + "</p>" + meta_video_id(), "", own_canonical,
                             old_title("Real")),
                  "Real"},
        TitleCase{"a_recommendation_and_a_chapter_first", named_page(recommendation + player_data("Real")), "Real"},
        // The marker at a fixed offset is never read on a page that names itself.
        TitleCase{"the_title_marker_alone", named_page("", title_data("Marker")), std::nullopt},
        TitleCase{"a_canonical_link_to_undefined",
                  named_page("", title_data("Like this video?"), canonical("undefined")), std::nullopt},
        TitleCase{"a_channel_page",
                  named_page(player_data("Real"), title_data("Marker"),
                             canonical("https://www.youtube.com/channel/UCAZaz09_-Qx7mN3pL5rT8vW")),
                  std::nullopt},
        TitleCase{"a_video_id_one_character_short",
                  named_page(player_data("Real"), "", canonical("https://www.youtube.com/watch?v=aqz-KE_bp9")),
                  std::nullopt}),
    cases::case_name);

}  // namespace
