#include "feed_address.h"
#include "download.h"
#include "pages.h"

#include "cases.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace {

using cases::PrintTo;

struct FeedCase {
    const char* name;
    std::string page;
    std::optional<std::size_t> expected;
};

const std::string id = "UCs6nmQViDpUw0nuIx9c_WvA";
const std::string address = feed_address_of(id);
const std::size_t link_marker = feed_link(id).find("feeds/");

// `length` characters of filler with each text written over it at its position.
std::string page_with(std::size_t length, std::initializer_list<std::pair<std::size_t, std::string>> texts) {
    std::string page = filler_page(length);
    for (const auto& [at, text] : texts) page.replace(at, text.size(), text);
    return page;
}

// The channel's own feed link at 1000, and `later` after it at 3000, where a
// channel page holds the channel's description.
std::string link_then(const std::string& later) { return page_with(6000, {{1000, feed_link(id)}, {3000, later}}); }
constexpr std::size_t own_marker = 1000;

std::string address_with(std::size_t at, char c) { return std::string(address).replace(at, 1, 1, c); }

// The site's pages name themselves in their head. The channel's own id holds
// each edge of the id characters.
const std::string own_id = "UCAZaz09_-Qx7mN3pL5rT8vW";
const std::string other_id = "UCAAAAAAAAAAAAAAAAAAAAAA";
std::string canonical(const std::string& address) { return "<link rel=\"canonical\" href=\"" + address + "\">"; }
const std::string own_canonical = canonical("https://www.youtube.com/channel/" + own_id);

// A page whose head at 100 holds `head`, with `first` at 1000 and `second`
// at 3000 (the owner's keywords and description follow the own link).
std::string named_page(const std::string& head, const std::string& first, const std::string& second = "") {
    return page_with(6000, {{100, head}, {1000, first}, {3000, second}});
}

// The searches as the program runs them: the page named once, then searched.
std::optional<std::size_t> feed_marker_of(std::string_view page) { return find_feed_address(page, name_page(page)); }
std::optional<std::string_view> video_channel_of(std::string_view page) {
    return find_video_channel_id(page, name_page(page));
}

class FeedAddressTable : public testing::TestWithParam<FeedCase> {};

// The page text ends at the page's first NUL, as the download gives it.
TEST_P(FeedAddressTable, FindsTheMarkerTheAddressIsBuiltAround) {
    const std::string page = GetParam().page.substr(0, GetParam().page.find('\0'));
    const auto block = exact_block(page);
    EXPECT_EQ(feed_marker_of(std::string_view(block.get(), page.size())), GetParam().expected);
}

// The channel's own feed link with the marker's "f" `before_end` bytes
// before the end of a page that does not name itself.
std::string marker_before_the_end(std::size_t before_end) {
    constexpr std::size_t length = 12000;
    return page_with(length, {{length - before_end - link_marker, feed_link(id)}});
}

std::string several_links() {
    std::string page = filler_page(9000);
    page.replace(1000, feed_link("UCAAAAAAAAAAAAAAAAAAAAAA").size(), feed_link("UCAAAAAAAAAAAAAAAAAAAAAA"));
    page.replace(5000, feed_link(id).size(), feed_link(id));
    return page;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, FeedAddressTable,
    testing::Values(
        FeedCase{"one_link", link_then(""), own_marker + link_marker},
        FeedCase{"several_links_take_the_last", several_links(), 5000 + link_marker},
        FeedCase{"no_marker", filler_page(6000), std::nullopt}, FeedCase{"empty_page", "", std::nullopt},
        FeedCase{"a_nul_before_the_link_hides_it",
                 page_with(6000, {{100, std::string(1, '\0')}, {1000, feed_link(id)}}), std::nullopt},
        // Around the edge of the backward search's first 4096-byte piece.
        FeedCase{"marker_4101_bytes_before_the_end", marker_before_the_end(4101), 12000 - 4101},
        FeedCase{"marker_4102_bytes_before_the_end", marker_before_the_end(4102), 12000 - 4102},
        FeedCase{"marker_4103_bytes_before_the_end", marker_before_the_end(4103), 12000 - 4103},
        FeedCase{"marker_cut_off_by_the_end", page_with(6000, {{5995, "feeds"}}), std::nullopt},
        FeedCase{"feeds_without_its_slash_is_no_marker", link_then("feeds?"), own_marker + link_marker},
        // What a channel's owner can write in its description, after the
        // channel's own link: none of it is an address, so none of it counts.
        FeedCase{"description_with_a_command", link_then("exec:true${IFS}xxxxxxxxxfeeds/;touch${IFS}pwned;#zzzz"),
                 own_marker + link_marker},
        FeedCase{"description_with_a_bare_marker", link_then("see my feeds/ here"), own_marker + link_marker},
        FeedCase{"newline_in_the_window", link_then(address_with(60, '\n')), own_marker + link_marker},
        FeedCase{"id_one_character_longer", link_then(address + "x"), own_marker + link_marker},
        FeedCase{"id_followed_by_a_dash", link_then(address + "-"), own_marker + link_marker},
        FeedCase{"id_with_a_dot", link_then(address_with(70, '.')), own_marker + link_marker},
        FeedCase{"lower_case_uc", link_then(address_with(52, 'u')), own_marker + link_marker},
        // The neighbours of the id characters in ASCII are none of them.
        FeedCase{"id_with_a_slash", link_then(address_with(70, '/')), own_marker + link_marker},
        FeedCase{"id_with_a_colon", link_then(address_with(70, ':')), own_marker + link_marker},
        FeedCase{"id_with_an_at", link_then(address_with(70, '@')), own_marker + link_marker},
        FeedCase{"id_with_a_bracket", link_then(address_with(70, '[')), own_marker + link_marker},
        FeedCase{"id_with_a_backquote", link_then(address_with(70, '`')), own_marker + link_marker},
        FeedCase{"id_with_a_brace", link_then(address_with(70, '{')), own_marker + link_marker},
        FeedCase{"id_followed_by_a_dot", link_then(address + "."), 3000 + 24},
        // Where the page ends: a search must not read past it.
        FeedCase{"page_ends_in_an_address", filler_page(6000) + address.substr(0, 75), std::nullopt},
        FeedCase{"page_ends_in_the_marker", filler_page(6000) + "feeds", std::nullopt},
        FeedCase{"the_page_feed", "feed", std::nullopt},
        FeedCase{"own_address_ends_the_page", named_page(own_canonical, "") + feed_address_of(own_id), 6000 + 24},
        // An address of a watch page in the text is no canonical link.
        FeedCase{"watch_link_without_canonical",
                 page_with(6000, {{100, "<a href=\"https://www.youtube.com/watch?v=x\">"}, {1000, feed_link(id)}}),
                 own_marker + link_marker},
        FeedCase{"another_host", link_then("https://www.youtube.org/" + address.substr(24)), own_marker + link_marker},
        FeedCase{"http_for_https", link_then("http://wwww.youtube.com/" + address.substr(24)),
                 own_marker + link_marker},
        FeedCase{"last_marker_too_near_the_end", page_with(6000, {{1000, feed_link(id)}, {5994, "feeds/"}}),
                 own_marker + link_marker},
        FeedCase{"only_a_broken_window", page_with(6000, {{1000, address_with(60, '\n')}}), std::nullopt},
        // The window at the edges of the page text.
        FeedCase{"address_at_the_first_character", page_with(200, {{0, address + "\""}}), 24},
        FeedCase{"address_cut_at_the_start", page_with(200, {{0, address.substr(1)}}), std::nullopt},
        FeedCase{"address_at_the_last_character", page_with(200, {{124, address}}), 148},
        FeedCase{"address_cut_at_the_end", page_with(200, {{124, address}}).substr(0, 199), std::nullopt},
        FeedCase{"marker_at_position_zero", page_with(200, {{0, address.substr(24)}}), std::nullopt},
        // A page that names its channel: only that channel's address counts.
        FeedCase{"own_address_then_another_channels",
                 named_page(own_canonical, feed_link(own_id), feed_address_of(other_id)), own_marker + link_marker},
        FeedCase{"another_channels_address_before_the_own",
                 named_page(own_canonical, feed_link(other_id), feed_address_of(own_id) + "\""), 3000 + 24},
        FeedCase{"own_id_only_in_the_canonical_link",
                 named_page(own_canonical, feed_link(other_id), feed_address_of(other_id)), std::nullopt},
        FeedCase{"canonical_link_over_http",
                 named_page(canonical("http://www.youtube.com/channel/" + own_id), feed_link(own_id),
                            feed_address_of(other_id)),
                 own_marker + link_marker},
        FeedCase{"only_the_first_canonical_link_counts",
                 named_page(own_canonical + canonical("https://www.youtube.com/channel/" + other_id), feed_link(own_id),
                            feed_address_of(other_id)),
                 own_marker + link_marker},
        FeedCase{"an_id_that_differs_in_its_last_character",
                 named_page(own_canonical, feed_link(own_id), feed_address_of(own_id.substr(0, 23) + "X")),
                 own_marker + link_marker},
        // Any other page of the site is no channel's, whatever addresses it holds.
        FeedCase{"canonical_link_names_a_video",
                 named_page(canonical("https://www.youtube.com/watch?v=aqz-KE-bpKQ"), feed_link(own_id)), std::nullopt},
        FeedCase{"canonical_link_names_a_short",
                 named_page(canonical("https://www.youtube.com/shorts/aqz-KE-bpKQ"), feed_link(own_id)), std::nullopt},
        FeedCase{"canonical_link_names_a_playlist",
                 named_page(canonical("https://www.youtube.com/playlist?list=PLirAqAtl_h2r5g8xGajEwdXd3x1sZh8hC"),
                            feed_link(own_id)),
                 std::nullopt},
        FeedCase{"canonical_link_names_a_custom_url",
                 named_page(canonical("https://www.youtube.com/c/abcdef" + own_id), feed_link(own_id)), std::nullopt},
        FeedCase{"canonical_link_names_a_user_page",
                 named_page(canonical("http://www.youtube.com/user/googlechrome"), feed_link(own_id)), std::nullopt},
        FeedCase{"canonical_channel_id_one_character_short",
                 named_page(canonical("https://www.youtube.com/channel/" + own_id.substr(0, 23)), feed_link(own_id)),
                 std::nullopt},
        FeedCase{
            "canonical_channel_id_with_a_dot",
            named_page(canonical("https://www.youtube.com/channel/" + own_id.substr(0, 23) + "."), feed_link(own_id)),
            std::nullopt},
        FeedCase{"canonical_link_cut_by_the_end_of_the_page",
                 page_with(6000, {{1000, feed_link(own_id)}}) +
                     "<link rel=\"canonical\" href=\"https://www.youtube.com/channel/" + own_id,
                 std::nullopt},
        // A page that names itself as no channel's gives no address, whatever
        // its text holds (a removed video's page, the bot-check page): only a
        // page without a canonical link keeps the last address.
        FeedCase{"canonical_link_to_null",
                 named_page(canonical("null"), feed_link(own_id), feed_address_of(other_id) + "\""), std::nullopt},
        FeedCase{"canonical_link_to_undefined",
                 named_page(canonical("undefined"), feed_link(own_id), feed_address_of(other_id) + "\""), std::nullopt},
        FeedCase{"canonical_link_to_another_site",
                 named_page(canonical("https://example.com/channel/" + own_id), feed_link(own_id)), std::nullopt},
        FeedCase{"no_canonical_link_keeps_the_last_address",
                 named_page("<link rel=\"alternate\" href=\"https://www.youtube.com/channel/" + own_id + "\">",
                            feed_link(own_id), feed_address_of(other_id) + "\""),
                 3000 + 24}),
    cases::case_name);

struct VideoCase {
    const char* name;
    std::string page;
    std::optional<std::string> expected;  // the channel id
};

class VideoChannelTable : public testing::TestWithParam<VideoCase> {};

TEST_P(VideoChannelTable, NamesTheChannelThatPublishedTheVideo) {
    const std::string& page = GetParam().page;
    const auto block = exact_block(page);
    const auto found = video_channel_of(std::string_view(block.get(), page.size()));
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, GetParam().expected);
}

const std::string watch_canonical = canonical("https://www.youtube.com/watch?v=aqz-KE-bpKQ");
std::string meta_tag(const std::string& id) { return "<meta itemprop=\"channelId\" content=\"" + id + "\">"; }
// The player's data as a script holds it, its "channelId" starting `gap`
// bytes after the end of its "videoDetails":{"videoId":" (13 or more).
std::string player_data(const std::string& id, std::size_t gap = 30, const std::string& external = "") {
    return "<script>var ytInitialPlayerResponse = {\"videoDetails\":{\"videoId\":\"aqz-KE-bpKQ\"," +
           std::string(gap - 13, ' ') + "\"channelId\":\"" + id + "\"}" +
           (external.empty() ? "" : ",\"externalChannelId\":\"" + external + "\"") + "};</script>";
}
// A video's page: `head` at 100, then `first` at 1000 and `second` at 3000.
std::string watch_page(const std::string& first, const std::string& second = "",
                       const std::string& head = watch_canonical, std::size_t length = 40000) {
    return page_with(length, {{100, head}, {1000, first}, {3000, second}});
}
// Text an uploader writes, as the site shows it in a description: in JSON
// (quotes and angle brackets escaped), in an attribute (entities), and in
// the old layouts' HTML text (quotes bare, angle brackets as entities).
const std::string in_json = "\"description\":\"\\u003cmeta itemprop=\\\"channelId\\\" content=\\\"" + other_id +
                            "\\\"\\u003e\\\"videoDetails\\\":{\\\"videoId\\\":\\\"x\\\",\\\"channelId\\\":\\\"" +
                            other_id + "\\\"}\"";
const std::string in_attribute =
    "<meta name=\"description\" content=\"&lt;meta itemprop=&quot;channelId&quot; "
    "content=&quot;" +
    other_id + "&quot;&gt;\">";
const std::string in_html_text = "<p id=\"eow-description\">&lt;meta itemprop=\"channelId\" content=\"" + other_id +
                                 "\"&gt; \"videoDetails\":{\"videoId\":\"x\",\"channelId\":\"" + other_id + "\"}</p>";

INSTANTIATE_TEST_SUITE_P(
    Pages, VideoChannelTable,
    testing::Values(
        VideoCase{"meta_tag", watch_page(meta_tag(own_id)), own_id},
        VideoCase{"meta_tag_under_an_http_canonical_link",
                  watch_page(meta_tag(own_id), "", canonical("http://www.youtube.com/watch?v=aqz-KE-bpKQ")), own_id},
        VideoCase{"player_data", watch_page(player_data(own_id)), own_id},
        VideoCase{"the_meta_tag_before_the_player_data", watch_page(meta_tag(own_id), player_data(other_id)), own_id},
        VideoCase{"a_meta_tag_without_an_id_leaves_the_player_data", watch_page(meta_tag("abc"), player_data(own_id)),
                  own_id},
        VideoCase{"meta_id_followed_by_another_character", watch_page(meta_tag(own_id + "x")), std::nullopt},
        VideoCase{"meta_id_one_character_short", watch_page(meta_tag(own_id.substr(0, 23))), std::nullopt},
        VideoCase{"meta_id_in_lower_case_uc", watch_page(meta_tag("uc" + own_id.substr(2))), std::nullopt},
        VideoCase{"meta_id_of_ux", watch_page(meta_tag("Ux" + own_id.substr(2))), std::nullopt},
        VideoCase{"player_id_of_ux", watch_page(player_data("Ux" + own_id.substr(2))), std::nullopt},
        VideoCase{"meta_id_ends_the_page", watch_page("") + "<meta itemprop=\"channelId\" content=\"" + own_id,
                  std::nullopt},
        VideoCase{"player_data_without_a_channel_id",
                  watch_page("<script>x = {\"videoDetails\":{\"videoId\":\"aqz-KE-bpKQ\",\"title\":\"t\"}};</script>"),
                  std::nullopt},
        VideoCase{"malformed_external_channel_id", watch_page(player_data(own_id, 30, "UCshort")), own_id},
        VideoCase{"external_channel_id_of_another_channel_before_the_player_data",
                  watch_page("\"externalChannelId\":\"" + other_id + "\"", player_data(own_id)), std::nullopt},
        // The page's head may come after the player's data.
        VideoCase{"player_data_before_the_canonical_link",
                  page_with(40000, {{100, player_data(own_id)}, {2000, watch_canonical}}), own_id},
        VideoCase{"player_data_with_no_angle_bracket_before_it",
                  page_with(40000, {{0, player_data(own_id).substr(8)}, {2000, watch_canonical}}), std::nullopt},
        VideoCase{"player_id_followed_by_another_character", watch_page(player_data(own_id + "-")), std::nullopt},
        VideoCase{"player_data_outside_a_script",
                  watch_page("<script>var a = 1;</script>" + player_data(own_id).substr(8)), std::nullopt},
        VideoCase{"player_data_with_no_script_before_it", watch_page(player_data(own_id).substr(8)), std::nullopt},
        VideoCase{"channel_id_16_KiB_on", watch_page(player_data(own_id, 16384)), own_id},
        VideoCase{"channel_id_farther_than_16_KiB", watch_page(player_data(own_id, 16385)), std::nullopt},
        VideoCase{"external_channel_id_that_agrees", watch_page(player_data(own_id, 30, own_id)), own_id},
        VideoCase{"external_channel_id_that_disagrees", watch_page(player_data(own_id, 30, other_id)), std::nullopt},
        // What the uploader writes cannot spell the markers.
        VideoCase{"markers_in_a_json_description",
                  watch_page("<script>var d = {" + in_json + "};</script>", player_data(own_id)), own_id},
        VideoCase{"markers_in_an_attribute", watch_page(in_attribute, meta_tag(own_id)), own_id},
        VideoCase{"markers_in_html_text_with_the_meta_tag", watch_page(in_html_text, meta_tag(own_id)), own_id},
        VideoCase{"markers_in_html_text_without_the_meta_tag", watch_page(in_html_text, player_data(own_id)),
                  std::nullopt},
        // Only a video's page.
        VideoCase{"a_channel_page", watch_page(meta_tag(own_id), "", own_canonical), std::nullopt},
        VideoCase{"no_canonical_link", watch_page(meta_tag(own_id), "", ""), std::nullopt},
        VideoCase{"a_playlist",
                  watch_page(meta_tag(own_id), "", canonical("https://www.youtube.com/playlist?list=PL1")),
                  std::nullopt},
        VideoCase{"a_canonical_link_to_null", watch_page(meta_tag(own_id), "", canonical("null")), std::nullopt},
        VideoCase{
            "a_video_in_a_playlist",
            watch_page(
                meta_tag(own_id), "",
                canonical("https://www.youtube.com/watch?v=aqz-KE-bpKQ&amp;list=PLirAqAtl_h2r5g8xGajEwdXd3x1sZh8hC")),
            own_id},
        VideoCase{"a_video_id_one_character_short",
                  watch_page(meta_tag(own_id), "", canonical("https://www.youtube.com/watch?v=aqz-KE-bpK")),
                  std::nullopt},
        VideoCase{"a_video_id_one_character_long",
                  watch_page(meta_tag(own_id), "", canonical("https://www.youtube.com/watch?v=aqz-KE-bpKQx")),
                  std::nullopt},
        // A short's page and a live stream's name their video so, then a quote.
        VideoCase{"a_short", watch_page(meta_tag(own_id), "", canonical("https://www.youtube.com/shorts/aqz-KE-bpKQ")),
                  own_id},
        VideoCase{"a_live_stream",
                  watch_page(player_data(own_id), "", canonical("http://www.youtube.com/live/aqz-KE-bpKQ")), own_id},
        VideoCase{"a_short_then_an_ampersand",
                  watch_page(meta_tag(own_id), "", canonical("https://www.youtube.com/shorts/aqz-KE-bpKQ&x=1")),
                  std::nullopt},
        VideoCase{"a_short_id_one_character_short",
                  watch_page(meta_tag(own_id), "", canonical("https://www.youtube.com/shorts/aqz-KE-bpK")),
                  std::nullopt},
        VideoCase{"a_live_page_of_a_channel",
                  watch_page(meta_tag(own_id), "", canonical("https://www.youtube.com/live/")), std::nullopt},
        VideoCase{"an_empty_page", "", std::nullopt}),
    cases::case_name);

struct LineCase {
    const char* name;
    std::string page;
    Feed asked;
    std::string expected;  // the line, or empty for none
};

class FeedLineTable : public testing::TestWithParam<LineCase> {};

// The line as pellorin builds it: the id the page gives, then the feed asked
// for. A playlist's page gives its list's own feed, whatever its owner's
// feed link says.
TEST_P(FeedLineTable, GivesTheFeedOfTheKindAskedFor) {
    const LineCase& c = GetParam();
    const auto block = exact_block(c.page);
    const FeedId found = find_feed_id(std::string_view(block.get(), c.page.size()));
    if (c.expected.empty()) {
        EXPECT_EQ(found.id, "");
        return;
    }
    ASSERT_FALSE(found.id.empty());
    EXPECT_EQ(found.feed, c.expected.starts_with(playlist_feed_of("PL")) ? Feed::playlist : Feed::channel);
    EXPECT_EQ(feed_line(found, c.asked).view(), c.expected);
}

// "PL" and `count` id characters, each of the class's edges among them.
std::string list_id(std::size_t count) {
    std::string id = "PL";
    for (std::size_t i = 0; i < count; ++i) id += "AZaz09_-Qx"[i % 10];
    return id;
}
std::string list_canonical(const std::string& list, const std::string& scheme = "https") {
    return canonical(scheme + "://www.youtube.com/playlist?list=" + list);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, FeedLineTable,
    testing::Values(
        LineCase{"channel_whole", link_then(""), Feed::channel, address},
        LineCase{"a_channel_page_in_the_sites_shape", channel_page(id), Feed::channel, address},
        // A video's page holds no feed address of its own: any there is the
        // uploader's, even where the video's id begins as a channel's does.
        LineCase{"a_video_page_with_a_feed_link", watch_page(meta_tag(own_id), feed_link(other_id)), Feed::channel,
                 feed_address_of(own_id)},
        LineCase{"a_video_id_like_a_channel_ids_start",
                 watch_page(meta_tag(own_id), feed_link("UCAZaz09_-QBBBBBBBBBBBBB"),
                            canonical("https://www.youtube.com/watch?v=UCAZaz09_-Q")),
                 Feed::channel, feed_address_of(own_id)},
        LineCase{"channel_videos", link_then(""), Feed::videos, uploads_feed_of("UULF", id)},
        LineCase{"channel_shorts", link_then(""), Feed::shorts, uploads_feed_of("UUSH", id)},
        LineCase{"channel_live", link_then(""), Feed::live, uploads_feed_of("UULV", id)},
        LineCase{"named_channel_videos", named_page(own_canonical, feed_link(own_id)), Feed::videos,
                 uploads_feed_of("UULF", own_id)},
        LineCase{"video_whole", watch_page(meta_tag(own_id)), Feed::channel, feed_address_of(own_id)},
        LineCase{"video_shorts", watch_page(player_data(own_id)), Feed::shorts, uploads_feed_of("UUSH", own_id)},
        LineCase{"video_in_a_playlist_is_the_videos_channel",
                 watch_page(meta_tag(own_id), "",
                            canonical("https://www.youtube.com/watch?v=aqz-KE-bpKQ&list=" + list_id(32))),
                 Feed::channel, feed_address_of(own_id)},
        LineCase{"playlist_of_16", playlist_page(list_id(16)), Feed::channel, playlist_feed_of(list_id(16))},
        LineCase{"playlist_of_32", playlist_page(list_id(32)), Feed::channel, playlist_feed_of(list_id(32))},
        LineCase{"playlist_of_64", playlist_page(list_id(64)), Feed::channel, playlist_feed_of(list_id(64))},
        // A kind asked of a playlist's page is a wrong use that pellorin
        // tells; the line is still the playlist's own.
        LineCase{"playlist_asked_for_videos", playlist_page(list_id(32)), Feed::videos, playlist_feed_of(list_id(32))},
        LineCase{"playlist_of_15", playlist_page(list_id(15)), Feed::channel, ""},
        LineCase{"playlist_of_65", playlist_page(list_id(65)), Feed::channel, ""},
        LineCase{"playlist_then_an_ampersand", named_page(list_canonical(list_id(32)).replace(100, 0, "&index=2"), ""),
                 Feed::channel, playlist_feed_of(list_id(32))},
        LineCase{"playlist_over_http", named_page(list_canonical(list_id(32), "http"), ""), Feed::channel,
                 playlist_feed_of(list_id(32))},
        LineCase{"playlist_then_a_slash", named_page(list_canonical(list_id(32) + "/"), ""), Feed::channel, ""},
        LineCase{"playlist_with_a_dot", named_page(list_canonical(list_id(20).replace(10, 1, ".")), ""), Feed::channel,
                 ""},
        // Nothing but id characters: no line break or control character
        // inside the id reaches the list.
        LineCase{"playlist_with_a_newline", named_page(list_canonical(list_id(20).replace(10, 1, "\n")), ""),
                 Feed::channel, ""},
        LineCase{"playlist_with_a_control_character",
                 named_page(list_canonical(list_id(20).replace(10, 1, "\x1b")), ""), Feed::channel, ""},
        // The site's address once, then a path that spells it again.
        LineCase{
            "playlist_after_the_sites_address_twice",
            named_page(canonical("https://www.youtube.com/http://www.youtube.com/playlist?list=" + list_id(32)), ""),
            Feed::channel, ""},
        // A feed document reached by a redirect or saved: no page, whatever
        // addresses its entries hold.
        LineCase{"a_feed_document", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed>" + link_then(""), Feed::channel,
                 ""},
        LineCase{"a_feed_document_after_blanks", "\n  <?xml version=\"1.0\"?><feed>" + link_then(""), Feed::channel,
                 ""},
        LineCase{"mix", playlist_page("RDaqz-KE-bpKQ"), Feed::channel, ""},
        LineCase{"watch_later", playlist_page("WL"), Feed::channel, ""},
        LineCase{"liked_videos", playlist_page("LL"), Feed::channel, ""},
        LineCase{"album", playlist_page("OLAK5uy_kGx4dQn7v2bYwH9sLmPz3eRt8uJcVfA"), Feed::channel, ""},
        LineCase{"playlist_at_the_pages_end", list_canonical(list_id(32)).substr(0, 28 + 38 + 34), Feed::channel, ""}),
    cases::case_name);

struct FeedLinkCase {
    const char* name;
    std::string link;
    Feed asked;
    std::string expected;  // the line, or empty when the link is to be downloaded
};

class FeedLinks : public testing::TestWithParam<FeedLinkCase> {};

// A link that is itself a feed address of the list's forms names its feed,
// in the list's https://www form; any other is downloaded.
TEST_P(FeedLinks, NameTheirOwnFeed) {
    const FeedLinkCase& c = GetParam();
    const FeedId named = feed_named_by(c.link);
    EXPECT_EQ(named.id.empty() ? "" : std::string(feed_line(named, c.asked).view()), c.expected);
}

const std::string feeds = "https://www.youtube.com/feeds/videos.xml?";
const std::string uploads_id = own_id.substr(2);

INSTANTIATE_TEST_SUITE_P(
    Links, FeedLinks,
    testing::Values(
        FeedLinkCase{"channel", feeds + "channel_id=" + own_id, Feed::channel, feed_address_of(own_id)},
        FeedLinkCase{"channel_over_http_without_www", "http://youtube.com/feeds/videos.xml?channel_id=" + own_id,
                     Feed::channel, feed_address_of(own_id)},
        FeedLinkCase{"channel_then_more", feeds + "channel_id=" + own_id + "&hl=en", Feed::channel,
                     feed_address_of(own_id)},
        FeedLinkCase{"channel_asked_for_videos", feeds + "channel_id=" + own_id, Feed::videos,
                     uploads_feed_of("UULF", own_id)},
        FeedLinkCase{"channel_asked_for_live", feeds + "channel_id=" + own_id, Feed::live,
                     uploads_feed_of("UULV", own_id)},
        FeedLinkCase{"uploads_of_one_kind", feeds + "playlist_id=UUSH" + uploads_id, Feed::channel,
                     uploads_feed_of("UUSH", own_id)},
        FeedLinkCase{"playlist", feeds + "playlist_id=" + list_id(32), Feed::channel, playlist_feed_of(list_id(32))},
        FeedLinkCase{"playlist_of_64", "http://www.youtube.com/feeds/videos.xml?playlist_id=" + list_id(64),
                     Feed::channel, playlist_feed_of(list_id(64))},
        FeedLinkCase{"playlist_of_65", feeds + "playlist_id=" + list_id(65), Feed::channel, ""},
        FeedLinkCase{"playlist_of_15", feeds + "playlist_id=" + list_id(15), Feed::channel, ""},
        FeedLinkCase{"uploads_one_character_long", feeds + "playlist_id=UULF" + uploads_id + "x", Feed::channel, ""},
        FeedLinkCase{"a_mix", feeds + "playlist_id=RDaqz-KE-bpKQ", Feed::channel, ""},
        FeedLinkCase{"channel_one_character_short", feeds + "channel_id=" + own_id.substr(0, 23), Feed::channel, ""},
        FeedLinkCase{"channel_id_without_uc", feeds + "channel_id=Ux" + uploads_id, Feed::channel, ""},
        FeedLinkCase{"channel_then_a_slash", feeds + "channel_id=" + own_id + "/", Feed::channel, ""},
        FeedLinkCase{"channel_then_a_dot", feeds + "channel_id=" + own_id + ".", Feed::channel, ""},
        FeedLinkCase{"a_users_feed", feeds + "user=name", Feed::channel, ""},
        FeedLinkCase{"another_host", "https://m.youtube.com/feeds/videos.xml?channel_id=" + own_id, Feed::channel, ""},
        FeedLinkCase{"a_host_that_begins_like_it",
                     "https://www.youtube.com.example/feeds/videos.xml?channel_id=" + own_id, Feed::channel, ""},
        FeedLinkCase{"another_scheme", "ftp://www.youtube.com/feeds/videos.xml?channel_id=" + own_id, Feed::channel,
                     ""},
        FeedLinkCase{"a_channels_page", "https://www.youtube.com/channel/" + own_id, Feed::channel, ""}),
    cases::case_name);

}  // namespace
