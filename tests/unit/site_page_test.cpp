#include "site_page.h"

#include "cases.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using cases::PrintTo;

struct StandInCase {
    const char* name;
    const char* host;
    const char* path;  // decoded, as the download gives it
    long status;
    const char* told;  // a part of the message, or "" for a page to read
    std::string page = "";
};

class StandInPages : public testing::TestWithParam<StandInCase> {};

// The pages the site puts in place of the one asked for, told by the host
// and path the transfer ended at, its status and the page; anything else is
// read.
TEST_P(StandInPages, AreToldByWhereTheTransferEndedAndWhatItGot) {
    const StandInCase& c = GetParam();
    const char* const message = stand_in_message(c.host, c.path, c.status, c.page);
    const std::string said = message != nullptr ? message : "";
    if (*c.told == '\0') {
        EXPECT_EQ(said, "");
    } else {
        EXPECT_NE(said.find(c.told), std::string::npos) << said;
    }
}

constexpr const char* consent = "cookie consent page";
constexpr const char* refusal = "refuses requests from this address";
constexpr const char* bot = "to confirm it is not a bot";

// The player's status as the site's bot check writes it, with its help.
std::string player_status(const std::string& status, const std::string& help = "answer/3037019",
                          std::size_t gap = 100) {
    return "{\"playabilityStatus\":{\"status\":\"" + status + "\",\"reason\":\"Sign in\",\"errorScreen\":{" +
           std::string(gap, ' ') + "\"url\":\"https://support.google.com/youtube/" + help + "\"}}}";
}
std::string page_named(const std::string& address, const std::string& body) {
    return "<html><head><link rel=\"canonical\" href=\"" + address + "\"></head><body>" + body + "</body></html>";
}
std::string in_script(const std::string& text) {
    return "<script>var ytInitialPlayerResponse = " + text + ";</script>";
}
const std::string watch = "https://www.youtube.com/watch?v=aqz-KE-bpKQ";

INSTANTIATE_TEST_SUITE_P(
    Pages, StandInPages,
    testing::Values(
        StandInCase{"consent", "consent.youtube.com", "/ml", 200, consent},
        StandInCase{"consent_in_capitals", "CONSENT.YouTube.com", "/", 200, consent},
        StandInCase{"consent_with_the_roots_dot", "consent.youtube.com.", "/ml", 200, consent},
        StandInCase{"refusal", "www.google.com", "/sorry/index", 200, refusal},
        StandInCase{"refusal_with_the_roots_dot", "www.google.com.", "/sorry/index", 200, refusal},
        StandInCase{"refusal_on_google_com", "google.com", "/sorry/index", 200, refusal},
        StandInCase{"refusal_on_ipv4", "ipv4.google.com", "/sorry/index", 200, refusal},
        StandInCase{"refusal_on_ipv6", "ipv6.google.com", "/sorry/index", 200, refusal},
        StandInCase{"refusal_at_sorry_alone", "www.google.com", "/sorry", 200, refusal},
        StandInCase{"too_many_requests", "www.youtube.com", "/@name", 429, refusal},
        StandInCase{"a_page_of_the_site", "www.youtube.com", "/@name", 200, ""},
        StandInCase{"not_found", "www.youtube.com", "/@name", 404, ""},
        StandInCase{"a_path_that_begins_like_the_refusal", "www.google.com", "/sorryish", 200, ""},
        StandInCase{"the_refusal_path_on_another_host", "www.example.com", "/sorry/index", 200, ""},
        StandInCase{"a_google_host_of_another_kind", "mail.google.com", "/sorry/index", 200, ""},
        StandInCase{"a_host_that_ends_like_consent", "notconsent.youtube.com", "/", 200, ""},
        StandInCase{"a_host_with_two_dots_at_its_end", "consent.youtube.com..", "/", 200, ""},
        StandInCase{"a_saved_page", "", "/home/you/page.html", 0, ""},
        // The bot check names no video and asks for a sign-in, with its help.
        StandInCase{"bot_check", "www.youtube.com", "/watch", 200, bot,
                    page_named("undefined", in_script(player_status("LOGIN_REQUIRED")))},
        StandInCase{"bot_check_without_a_canonical_link", "www.youtube.com", "/watch", 200, bot,
                    in_script(player_status("LOGIN_REQUIRED"))},
        StandInCase{"bot_check_from_a_saved_file", "", "/home/you/page.html", 0, bot,
                    page_named("undefined", in_script(player_status("LOGIN_REQUIRED")))},
        // An age-restricted video's page names its video.
        StandInCase{"a_named_video_that_asks_for_a_sign_in", "www.youtube.com", "/watch", 200, "",
                    page_named(watch, in_script(player_status("LOGIN_REQUIRED")))},
        // A private video's page has other help, or none.
        StandInCase{"a_sign_in_with_other_help", "www.youtube.com", "/watch", 200, "",
                    page_named("null", in_script(player_status("LOGIN_REQUIRED", "answer/157177")))},
        StandInCase{"the_help_past_4_KiB", "www.youtube.com", "/watch", 200, "",
                    page_named("undefined", in_script(player_status("LOGIN_REQUIRED", "answer/3037019", 4096)))},
        StandInCase{"the_help_at_4_KiB", "www.youtube.com", "/watch", 200, bot,
                    page_named("undefined", in_script(player_status("LOGIN_REQUIRED", "answer/3037019", 3900)))},
        // Only the first player status counts.
        StandInCase{"a_later_status_that_asks_for_a_sign_in", "www.youtube.com", "/watch", 200, "",
                    page_named("undefined", in_script(player_status("OK") + player_status("LOGIN_REQUIRED")))},
        StandInCase{"an_unplayable_video", "www.youtube.com", "/watch", 200, "",
                    page_named("undefined", in_script(player_status("ERROR")))},
        // What an uploader writes is outside a script, or escaped within one.
        StandInCase{"the_status_outside_a_script", "www.youtube.com", "/watch", 200, "",
                    page_named("undefined", "<p>" + player_status("LOGIN_REQUIRED") + "</p>")},
        StandInCase{"the_status_escaped_in_a_script", "www.youtube.com", "/watch", 200, "",
                    page_named("undefined", in_script("{\"description\":\"\\\"playabilityStatus\\\":{\\\"status\\\":"
                                                      "\\\"LOGIN_REQUIRED\\\" answer/3037019\"}"))}),
    cases::case_name);

}  // namespace
