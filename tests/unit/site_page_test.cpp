#include "site_page.h"

#include "cases.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using cases::PrintTo;

struct StandInCase {
    const char* name;
    const char* host;
    const char* path;
    long status;
    bool consent;  // else refusal, unless neither
    bool refusal;
};

class StandInPages : public testing::TestWithParam<StandInCase> {};

// The pages the site puts in place of the one asked for, told by the host
// and path the transfer ended at and its status; anything else is read.
TEST_P(StandInPages, AreToldByWhereTheTransferEnded) {
    const StandInCase& c = GetParam();
    const char* const message = stand_in_message(c.host, c.path, c.status);
    const std::string said = message != nullptr ? message : "";
    EXPECT_EQ(said.find("cookie consent page") != std::string::npos, c.consent) << said;
    EXPECT_EQ(said.find("refuses requests") != std::string::npos, c.refusal) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, StandInPages,
    testing::Values(
        StandInCase{"consent", "consent.youtube.com", "/ml", 200, true, false},
        StandInCase{"consent_in_capitals", "CONSENT.YouTube.com", "/", 200, true, false},
        StandInCase{"refusal", "www.google.com", "/sorry/index", 200, false, true},
        StandInCase{"too_many_requests", "www.youtube.com", "/@name", 429, false, true},
        StandInCase{"a_page_of_the_site", "www.youtube.com", "/@name", 200, false, false},
        StandInCase{"not_found", "www.youtube.com", "/@name", 404, false, false},
        StandInCase{"a_path_that_begins_like_the_refusal", "www.google.com", "/sorryish", 200, false, false},
        StandInCase{"the_refusal_path_on_another_host", "www.example.com", "/sorry/index", 200, false, false},
        StandInCase{"a_host_that_ends_like_consent", "notconsent.youtube.com", "/", 200, false, false},
        StandInCase{"a_saved_page", "", "/home/you/page.html", 0, false, false}),
    cases::case_name);

}  // namespace
