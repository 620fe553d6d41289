// Both programs against pages as the site really served them, kept beside the
// checkout with the exact bytes each program gives for each page.
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using cases::PrintTo;

const fs::path real_pages = REAL_PAGES_DIR;

struct RealPage {
    std::string file;
    std::string program;
    int status = 0;
    std::string output;
    std::string err;
};

void PrintTo(const RealPage& page, std::ostream* os) { *os << page.file; }

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// The rows of `table_name` in the pages' folder, each split at its tabs.
std::vector<std::vector<std::string>> rows_of(const std::string& table_name, std::size_t fields) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream table(real_pages / table_name);
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> row;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) row.push_back(cell);
        row.resize(fields);
        rows.push_back(row);
    }
    return rows;
}

// The site's bot check, which the tables record as read (status 0, nothing
// found): since it is told, the run ends there, as a failed download does.
const std::string bot_check_page = "video/2025-02_bot-check-login-required.html";
const std::string bot_check_told =
    "Error: the site asks this address to sign in first, to confirm it is not a bot; try again later or from "
    "another network\n";

RealPage told_if_bot_check(RealPage page) {
    if (page.file == bot_check_page) {
        page.status = 255;
        page.output = "";
        page.err = bot_check_told;
    }
    return page;
}

// A table of page, program, status, output and standard error in hex, for
// `program` alone.
std::vector<RealPage> expected_results(const std::string& table_name, const std::string& program) {
    std::vector<RealPage> pages;
    for (const auto& f : rows_of(table_name, 5)) {
        if (f[1] == program)
            pages.push_back(told_if_bot_check({f[0], f[1], std::stoi(f[2]), from_hex(f[3]), from_hex(f[4])}));
    }
    if (pages.empty()) pages.push_back({});  // nothing read: one case that fails
    return pages;
}

// The titles varnosk prints: page, status, and the line as UTF-8 without its
// newline (empty: nothing printed).
std::vector<RealPage> expected_titles(const std::string& table_name) {
    std::vector<RealPage> pages;
    for (const auto& f : rows_of(table_name, 3)) {
        pages.push_back(told_if_bot_check({f[0], "varnosk", std::stoi(f[1]), f[2].empty() ? "" : f[2] + "\n", ""}));
    }
    if (pages.empty()) pages.push_back({});
    return pages;
}

// The list in `work` holds `lines`; a run that gives no line leaves no list
// behind, not an empty one.
void expect_list(const fs::path& work, const std::string& lines) {
    const fs::path list = work / "rss" / "channels.txt";
    if (lines.empty()) {
        EXPECT_FALSE(fs::exists(list)) << "a list was made for a page that gives no line";
    } else {
        EXPECT_EQ(read_file(list), lines);
    }
}

class RealPages : public testing::TestWithParam<RealPage> {};

TEST_P(RealPages, GiveTheRecordedBytes) {
    const RealPage& page = GetParam();
    ASSERT_FALSE(page.file.empty()) << "no pages listed in the table of " << real_pages;

    ServerThread site;
    serve_in_pieces(site.server, "/page", read_file(real_pages / page.file), 4096);
    site.start();
    ScratchFolder work;
    fs::create_directory(work.path / "rss");
    RunOptions options;
    options.working_folder = work.path;

    const bool is_pellorin = page.program == "pellorin";
    const RunResult result = run_program(is_pellorin ? pellorin_path : varnosk_path, {site.url("/page")}, options);
    EXPECT_EQ(result.status, page.status);
    EXPECT_EQ(result.err, page.err);
    if (is_pellorin) {
        EXPECT_EQ(result.out, "");
        expect_list(work.path, page.output);
    } else {
        EXPECT_EQ(result.out, page.output);
    }
}

std::string page_name(const testing::TestParamInfo<RealPage>& info) {
    std::string name = info.param.file.empty() ? "none" : info.param.file;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// expected.tsv also records what varnosk printed before it read the title of
// the video the page names: those rows give way to expected-video-titles.tsv.
INSTANTIATE_TEST_SUITE_P(Site, RealPages, testing::ValuesIn(expected_results("expected.tsv", "pellorin")), page_name);
// pellorin on every saved watch page: the feed of the video's own channel.
INSTANTIATE_TEST_SUITE_P(SiteVideoChannels, RealPages,
                         testing::ValuesIn(expected_results("expected-video-channels.tsv", "pellorin")), page_name);
// varnosk on every saved watch page: the title of the video the page names.
INSTANTIATE_TEST_SUITE_P(SiteVideoTitles, RealPages, testing::ValuesIn(expected_titles("expected-video-titles.tsv")),
                         page_name);

const std::string other_id = "UCAAAAAAAAAAAAAAAAAAAAAA";
const std::string typed_address = feed_address_of(other_id) + " ";

// Another channel's whole feed address, typed by the page's owner into text
// the site shows: the site leaves / ? = : unescaped, so it stands in the page
// as typed. On a video's page, with it the markers that name a video's
// channel, as the site writes them in a description's JSON: quotes and angle
// brackets escaped.
const std::string typed_markers = typed_address + "\\u003cmeta itemprop=\\\"channelId\\\" content=\\\"" + other_id +
                                  "\\\"\\u003e \\\"videoDetails\\\":{\\\"videoId\\\":\\\"x\\\",\\\"channelId\\\":\\\"" +
                                  other_id + "\\\"} ";

struct TypedAddress {
    const char* name;
    std::string file;
    std::string after;  // the text is put right after the first of these
    std::string typed;
    std::string gained;  // what the list gains
};

class RealPagesWithATypedAddress : public testing::TestWithParam<TypedAddress> {};

TEST_P(RealPagesWithATypedAddress, AddOnlyTheChannelsOwnFeed) {
    const TypedAddress& c = GetParam();
    std::string page = read_file(real_pages / c.file);
    const std::size_t at = page.find(c.after);
    ASSERT_NE(at, std::string::npos) << c.after << " is not in " << c.file;
    page.insert(at + c.after.size(), c.typed);

    ServerThread site;
    serve_in_pieces(site.server, "/page", page, 4096);
    site.start();
    ScratchFolder work;
    fs::create_directory(work.path / "rss");
    RunOptions options;
    options.working_folder = work.path;
    const RunResult result = run_program(pellorin_path, {site.url("/page")}, options);
    const RealPage told = told_if_bot_check({c.file, "pellorin", 0, "", ""});
    EXPECT_EQ(result.status, told.status);
    EXPECT_EQ(result.err, told.err);
    expect_list(work.path, c.gained);
}

INSTANTIATE_TEST_SUITE_P(
    Site, RealPagesWithATypedAddress,
    testing::Values(TypedAddress{"channel_keywords", "channel/2025-06_samwitteveenai-videos.html", "\"keywords\":\"",
                                 typed_address, feed_address_of("UC55ODQSvARtgSyc8ThfiepQ") + "\n"},
                    TypedAddress{"channel_meta_description", "channel/2021-05_programmingknowledge-videos.html",
                                 "<meta property=\"og:description\" content=\"", typed_address,
                                 feed_address_of("UCs6nmQViDpUw0nuIx9c_WvA") + "\n"},
                    // A video's page holds no feed address of its own: the line is
                    // the channel that published the video, whatever the uploader wrote.
                    TypedAddress{"video_description", "video/2025-06_surface-go-en.html", "\"shortDescription\":\"",
                                 typed_markers, feed_address_of("UCVYamHliCI9rw1tHR1xbkfw") + "\n"},
                    TypedAddress{"video_title_of_the_2020_layout", "video/2020-10_i-may-fall-new-layout.html",
                                 "\"title\":\"", typed_markers, feed_address_of("UCIIbBV8cn7IDDkJKi1Rh04Q") + "\n"},
                    // The bot-check page names itself "undefined" and shows the
                    // video's title: a page that names itself as no channel's
                    // and no video's gives nothing.
                    TypedAddress{"title_on_the_bot_check_page", "video/2025-02_bot-check-login-required.html",
                                 "\"videoPrimaryInfoRenderer\":{\"title\":{\"runs\":[{\"text\":\"", typed_address, ""}),
    cases::case_name);

// The markers of the site's data for a video, and a fake title, as an
// uploader can type them into the text the site shows: JSON-escaped in a
// description of the layouts from late 2020 on, bare in the old layouts'
// HTML text (with "<" as "&lt;"), in the bot-check page's title.
const std::string fake_in_json =
    "\\\"videoDetails\\\":{\\\"videoId\\\":\\\"GJLlxj_dtq8\\\",\\\"title\\\":\\\"Fake\\\"} "
    "\\u003ctitle\\u003eFake - YouTube\\u003c/title\\u003e ";
const std::string fake_in_html_text =
    "\"videoDetails\":{\"videoId\":\"GFg8BP01F5Q\",\"title\":\"Fake\"} "
    "&lt;title&gt;Fake - YouTube&lt;/title&gt; ";

class RealPagesWithATypedTitle : public testing::TestWithParam<TypedAddress> {};

TEST_P(RealPagesWithATypedTitle, PrintTheTitleOfTheVideoThePageNames) {
    const TypedAddress& c = GetParam();
    std::string page = read_file(real_pages / c.file);
    const std::size_t at = page.find(c.after);
    ASSERT_NE(at, std::string::npos) << c.after << " is not in " << c.file;
    page.insert(at + c.after.size(), c.typed);

    ServerThread site;
    serve_in_pieces(site.server, "/page", page, 4096);
    site.start();
    const RunResult result = run_program(varnosk_path, {site.url("/page")});
    const RealPage told = told_if_bot_check({c.file, "varnosk", 0, "", ""});
    EXPECT_EQ(result.status, told.status);
    EXPECT_EQ(result.err, told.err);
    EXPECT_EQ(result.out, c.gained);
}

INSTANTIATE_TEST_SUITE_P(
    Site, RealPagesWithATypedTitle,
    testing::Values(TypedAddress{"json_description", "video/2025-06_surface-go-en.html", "\"shortDescription\":\"",
                                 fake_in_json, "Surface Go Review - It\u2019s Awesome\n"},
                    TypedAddress{"html_text_description", "video/2019-10_i-may-fall-quotes.html",
                                 "id=\"eow-description\" class=\"\" >", fake_in_html_text,
                                 "\"I May Fall\" Lyrics - RWBY Volume 3 - Jeff Williams ft. Casey Lee Williams & Lamar "
                                 "Hall\n"},
                    TypedAddress{"title_on_the_bot_check_page", "video/2025-02_bot-check-login-required.html",
                                 "\"videoPrimaryInfoRenderer\":{\"title\":{\"runs\":[{\"text\":\"", fake_in_json, ""}),
    cases::case_name);

// A short's page and a live stream's name their video in their canonical
// link as shorts/ID and live/ID: the saved 2025 watch pages with that link,
// and nothing else, rewritten to each form give the same title and line.
struct Rewritten {
    const char* name;
    std::string file;
    std::string form;  // in place of "watch?v="
};

class RealPagesOfShortsAndLiveStreams : public testing::TestWithParam<Rewritten> {};

TEST_P(RealPagesOfShortsAndLiveStreams, GiveTheTitleAndLineOfTheWatchPage) {
    const Rewritten& c = GetParam();
    const std::string original = read_file(real_pages / c.file);
    std::string rewritten = original;
    const std::string watch = "<link rel=\"canonical\" href=\"https://www.youtube.com/watch?v=";
    const std::size_t at = rewritten.find(watch);
    ASSERT_NE(at, std::string::npos);
    rewritten.replace(at + watch.size() - 8, 8, c.form);

    ServerThread site;
    serve_in_pieces(site.server, "/original", original, 4096);
    serve_in_pieces(site.server, "/rewritten", rewritten, 4096);
    site.start();
    for (const std::string* program : {&varnosk_path, &pellorin_path}) {
        std::string results[2];
        for (int i = 0; i < 2; ++i) {
            ScratchFolder work;
            fs::create_directory(work.path / "rss");
            RunOptions options;
            options.working_folder = work.path;
            const RunResult result = run_program(*program, {site.url(i == 0 ? "/original" : "/rewritten")}, options);
            EXPECT_EQ(result.status, 0) << result.err;
            const fs::path list = work.path / "rss" / "channels.txt";
            results[i] = program == &varnosk_path ? result.out : fs::exists(list) ? read_file(list) : "";
        }
        EXPECT_FALSE(results[0].empty()) << "the watch page gives " << *program << " nothing to compare";
        EXPECT_EQ(results[1], results[0]) << *program;
    }
}

std::vector<Rewritten> rewritten_pages() {
    std::vector<Rewritten> rows;
    for (const char* file :
         {"video/2025-02_age-restricted-branigan.html", "video/2025-06_metrik-linguistics-ampersand.html",
          "video/2025-06_surface-go-en.html", "video/2025-12_queen-bohemian-rhapsody.html"}) {
        for (const char* form : {"shorts/", "live/"}) rows.push_back({form, file, form});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Site, RealPagesOfShortsAndLiveStreams, testing::ValuesIn(rewritten_pages()),
                         [](const testing::TestParamInfo<Rewritten>& info) {
                             std::string name = info.param.file.substr(6) + "_" + info.param.form;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
