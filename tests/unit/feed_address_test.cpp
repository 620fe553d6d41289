#include "feed_address.h"
#include "pages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct FeedCase {
    const char* name;
    std::string page;
    std::optional<std::size_t> expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FeedCase& c, std::ostream* os) { *os << c.name; }

const std::string id = "UCs6nmQViDpUw0nuIx9c_WvA";
const std::size_t link_marker = feed_link(id).find("feeds/");

std::string with_marker_at(std::size_t at, std::size_t length) { return filler_page(length, "feeds/", at); }

class FeedAddressTable : public testing::TestWithParam<FeedCase> {};

TEST_P(FeedAddressTable, FindsTheMarkerTheAddressIsBuiltAround) {
    EXPECT_EQ(find_feed_address(GetParam().page), GetParam().expected);
}

std::string several_markers() {
    std::string page = filler_page(9000);
    page.replace(1000, feed_link("UCAAAAAAAAAAAAAAAAAAAAAA").size(), feed_link("UCAAAAAAAAAAAAAAAAAAAAAA"));
    page.replace(5000, feed_link(id).size(), feed_link(id));
    return page;
}

std::string body_with_nul_before_marker() {
    std::string body = channel_page(id);
    body[100] = '\0';
    return body;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, FeedAddressTable,
    testing::Values(FeedCase{"one_marker", filler_page(6000, feed_link(id), 3000), 3000 + link_marker},
                    FeedCase{"several_markers_take_the_last", several_markers(), 5000 + link_marker},
                    FeedCase{"adjacent_markers_take_the_later", filler_page(200, "feeds/feeds/", 50), 56},
                    FeedCase{"no_marker", filler_page(6000), std::nullopt},
                    FeedCase{"marker_cut_off_by_the_end", filler_page(6000, "feeds", 5995), std::nullopt},
                    FeedCase{"feeds_without_its_slash_is_no_marker",
                             filler_page(6000, feed_link(id), 3000).replace(5000, 6, "feeds?"), 3000 + link_marker},
                    FeedCase{"empty_page", "", std::nullopt},
                    FeedCase{"window_starts_at_the_first_character", with_marker_at(24, 200), 24},
                    FeedCase{"window_would_start_before_the_page", with_marker_at(23, 200), std::nullopt},
                    FeedCase{"window_ends_at_the_last_character", with_marker_at(148, 200), 148},
                    FeedCase{"window_would_end_after_the_page", with_marker_at(149, 200), std::nullopt},
                    FeedCase{"last_marker_outside_even_when_an_earlier_one_fits",
                             filler_page(200, "feeds/", 100).replace(190, 6, "feeds/"), std::nullopt},
                    FeedCase{"marker_at_position_zero", with_marker_at(0, 200), std::nullopt},
                    // The last marker, in the last six characters, leaves no room for the address;
                    // the earlier one that would fit is not taken instead.
                    FeedCase{"marker_in_the_last_six_characters",
                             filler_page(6000, feed_link(id), 3000).replace(5994, 6, "feeds/"), std::nullopt},
                    // The programs hand over the page text up to its first NUL byte.
                    FeedCase{"nul_before_the_marker", std::string(body_with_nul_before_marker().c_str()),
                             std::nullopt}),
    [](const testing::TestParamInfo<FeedCase>& info) { return std::string(info.param.name); });

TEST(FeedAddress, TheWindowIsTheFeedAddress) {
    const std::string page = channel_page(id);
    const auto marker = find_feed_address(page);
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(page.substr(*marker - feed_chars_before_marker, feed_address_length), feed_address_of(id));
}

}  // namespace
