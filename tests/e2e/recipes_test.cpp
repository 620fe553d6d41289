// The everyday recipes that the README and the manual pages show, run as
// written: batches of links through GNU parallel and xargs, the list read by
// newsboat, proxies from the environment, and timeout(1) against a server that
// stops sending.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path source_dir = SOURCE_DIR;
const std::string program_dir = fs::path(pellorin_path).parent_path().string();

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What a reader sees of a document: the README as it is, a manual page as man
// renders it.
std::string rendered(const std::string& document) {
    const fs::path file = source_dir / document;
    if (file.extension() != ".1") return read_file(file);
    RunOptions options;
    options.environment = {"MANWIDTH=400"};
    const RunResult page = run_program("/bin/sh", {"-c", "man -l \"$1\" | col -bx", "sh", file.string()}, options);
    EXPECT_EQ(page.status, 0) << page.err;
    return page.out;
}

void expect_documented(const std::string& command, const std::vector<std::string>& documents) {
    for (const auto& document : documents) {
        EXPECT_NE(rendered(document).find(command), std::string::npos) << document << " does not show: " << command;
    }
}

// Runs a documented command line through sh in `folder`, finding the
// programs under test on PATH as an installed copy would be.
RunResult run_shell(const std::string& command, const fs::path& folder) {
    RunOptions options;
    options.working_folder = folder;
    options.time_limit_seconds = 120;
    options.environment = {"PATH=" + program_dir + ":/usr/local/bin:/usr/bin:/bin", "HOME=" + folder.string()};
    return run_program("/bin/sh", {"-c", command}, options);
}

std::string channel_id_for(int n) { return "UCrecipe" + std::string(15, 'r') + std::to_string(n); }

// Serves the channel page of channel_id_for(N) at /c/N.
void serve_numbered_channels(httplib::Server& server) {
    server.Get(R"(/c/(\d+))", [](const httplib::Request& request, httplib::Response& r) {
        r.set_content(channel_page(channel_id_for(std::stoi(request.matches[1]))), "text/html");
    });
}

constexpr int good_links = 5;

struct PellorinRecipe {
    const char* name;
    std::string command;
    std::vector<std::string> documents;
    std::string report_command;  // empty: the command's own error lines that start with "failed: "
    std::string (*report_line)(int status, const std::string& link);
    int expected_status;  // of the batch command, with two links failing
    int tries;            // how often a link that always fails is run
};

void PrintTo(const PellorinRecipe& r, std::ostream* os) { *os << r.name; }

class PellorinBatch : public testing::TestWithParam<PellorinRecipe> {};

TEST_P(PellorinBatch, AddsEveryGoodChannelOnceAndNamesTheFailures) {
    const PellorinRecipe& recipe = GetParam();
    expect_documented(recipe.command, recipe.documents);
    if (!recipe.report_command.empty()) expect_documented(recipe.report_command, recipe.documents);

    ServerThread site;
    serve_numbered_channels(site.server);
    std::atomic<int> short_requests{0};
    site.server.Get("/short", [&short_requests](const httplib::Request&, httplib::Response& r) {
        ++short_requests;
        r.set_content("<html><body>Moved</body></html>", "text/html");
    });
    site.start();
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port()) + "/c/99";
    const std::string bad = site.url("/short");
    std::string links = refused + "\n";
    std::multiset<std::string> expected_list;
    for (int n = 0; n < good_links; ++n) {
        links += site.url("/c/" + std::to_string(n)) + "\n";
        if (n == 2) links += bad + "\n";
        expected_list.insert(feed_address_of(channel_id_for(n)));
    }

    ScratchFolder work;
    fs::create_directory(work.path / "rss");
    write_file(work.path / "links.txt", links);
    const RunResult batch = run_shell(recipe.command, work.path);
    EXPECT_EQ(batch.status, recipe.expected_status) << batch.err;
    EXPECT_EQ(short_requests, recipe.tries) << "runs of the link that always fails";

    const auto list = lines_of(read_file(work.path / "rss" / "channels.txt"));
    EXPECT_EQ(std::multiset<std::string>(list.begin(), list.end()), expected_list) << batch.err;

    std::vector<std::string> report;
    if (recipe.report_command.empty()) {
        for (const auto& line : lines_of(batch.err)) {
            if (line.rfind("failed: ", 0) == 0) report.push_back(line);
        }
    } else {
        const RunResult reported = run_shell(recipe.report_command, work.path);
        EXPECT_EQ(reported.status, 0) << reported.err;
        report = lines_of(reported.out);
    }
    EXPECT_EQ(std::set<std::string>(report.begin(), report.end()),
              (std::set<std::string>{recipe.report_line(255, refused), recipe.report_line(1, bad)}));
    EXPECT_EQ(report.size(), 2u);
}

const PellorinRecipe pellorin_recipes[] = {
    PellorinRecipe{
        "parallel_with_a_job_log",
        "parallel --bar --joblog pellorin.log --retries 2 --timeout 60 pellorin :::: links.txt",
        {"README.md", "man/pellorin.1"},
        "awk -F '\\t' 'NR > 1 && $7 != 0 { print $7, $9 }' pellorin.log",
        [](int status, const std::string& link) { return std::to_string(status) + " pellorin '" + link + "'"; },
        2,  // GNU parallel ends with the number of jobs that failed
        2},
    PellorinRecipe{"xargs_with_a_wrapper",
                   R"(xargs -P 8 -I {} sh -c 'pellorin "$1" || { echo "failed: $1" >&2; exit 1; }' _ {} < links.txt)",
                   {"README.md", "man/pellorin.1"},
                   "",
                   [](int, const std::string& link) { return "failed: " + link; },
                   123,  // GNU xargs: some command ended with a status from 1 to 125
                   1}};

INSTANTIATE_TEST_SUITE_P(Documented, PellorinBatch, testing::ValuesIn(pellorin_recipes),
                         [](const testing::TestParamInfo<PellorinRecipe>& info) {
                             return std::string(info.param.name);
                         });

struct VarnoskRecipe {
    const char* name;
    std::string command;
    std::vector<std::string> documents;
    bool in_link_order;
    bool lists_links_without_a_title;
};

void PrintTo(const VarnoskRecipe& r, std::ostream* os) { *os << r.name; }

class VarnoskBatch : public testing::TestWithParam<VarnoskRecipe> {};

TEST_P(VarnoskBatch, PrintsEachTitleAfterItsLink) {
    const VarnoskRecipe& recipe = GetParam();
    expect_documented(recipe.command, recipe.documents);

    ServerThread site;
    site.server.Get(R"(/v/(\d+))", [](const httplib::Request& request, httplib::Response& r) {
        r.set_content(video_page("Video number " + std::string(request.matches[1])), "text/html");
    });
    site.server.Get("/untitled", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(filler_page(80000), "text/html");
    });
    site.start();
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port()) + "/v/99";
    std::string links = refused + "\n";
    std::vector<std::string> expected;
    if (recipe.lists_links_without_a_title) expected.push_back(refused + "\t");
    for (int n = 0; n < good_links; ++n) {
        const std::string link = site.url("/v/" + std::to_string(n));
        links += link + "\n";
        expected.push_back(link + "\tVideo number " + std::to_string(n));
        if (n == 2) {
            links += site.url("/untitled") + "\n";
            if (recipe.lists_links_without_a_title) expected.push_back(site.url("/untitled") + "\t");
        }
    }

    ScratchFolder work;
    write_file(work.path / "links.txt", links);
    const RunResult batch = run_shell(recipe.command, work.path);
    std::vector<std::string> printed = lines_of(batch.out);
    if (!recipe.in_link_order) {
        std::sort(printed.begin(), printed.end());
        std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(printed, expected) << batch.err;
}

const VarnoskRecipe varnosk_recipes[] = {
    VarnoskRecipe{"parallel_in_link_order",
                  "parallel -k --tag --timeout 60 varnosk :::: links.txt",
                  {"README.md", "man/varnosk.1"},
                  true,
                  false},
    VarnoskRecipe{"xargs_with_printf",
                  R"cmd(xargs -P 8 -I {} sh -c 'printf "%s\t%s\n" "$1" "$(varnosk "$1")"' _ {} < links.txt)cmd",
                  {"man/varnosk.1"},
                  false,
                  true}};

INSTANTIATE_TEST_SUITE_P(Documented, VarnoskBatch, testing::ValuesIn(varnosk_recipes),
                         [](const testing::TestParamInfo<VarnoskRecipe>& info) {
                             return std::string(info.param.name);
                         });

// A site of numbered channel pages, and a working folder with its rss folder.
class ChannelList : public testing::Test {
protected:
    ServerThread site;
    ScratchFolder work;

    void SetUp() override {
        serve_numbered_channels(site.server);
        site.start();
        fs::create_directory(work.path / "rss");
    }

    // Runs pellorin once for each channel number; gives the feed addresses in that order.
    std::vector<std::string> add_channels(std::vector<int> numbers) {
        std::vector<std::string> added;
        for (int n : numbers) {
            RunOptions options;
            options.working_folder = work.path;
            const RunResult result = run_program(pellorin_path, {site.url("/c/" + std::to_string(n))}, options);
            EXPECT_EQ(result.status, 0) << result.err;
            added.push_back(feed_address_of(channel_id_for(n)));
        }
        return added;
    }
};

class Newsboat : public ChannelList {};
class Deduplication : public ChannelList {};

TEST_F(Newsboat, ReadsTheListAndExportsEveryFeedOnce) {
    const std::string export_command = "newsboat -u rss/channels.txt -e > feeds.opml";
    expect_documented("newsboat -u rss/channels.txt", {"README.md", "man/pellorin.1"});
    expect_documented(export_command, {"README.md", "man/pellorin.1"});

    const auto added = add_channels({0, 1, 2, 3});
    const std::multiset<std::string> feeds(added.begin(), added.end());

    const RunResult exported = run_shell(export_command, work.path);
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::string opml = read_file(work.path / "feeds.opml");
    const std::regex xml_url("xmlUrl=\"([^\"]*)\"");
    std::multiset<std::string> named;
    for (auto it = std::sregex_iterator(opml.begin(), opml.end(), xml_url); it != std::sregex_iterator(); ++it) {
        named.insert((*it)[1]);
    }
    EXPECT_EQ(named, feeds) << opml;
}

TEST_F(Deduplication, TheDocumentedCommandKeepsEachChannelOnce) {
    const std::string command = "sort -u -o rss/channels.txt rss/channels.txt";
    expect_documented(command, {"README.md", "man/pellorin.1"});

    const auto added = add_channels({2, 0, 2, 1, 0, 2});
    ASSERT_EQ(lines_of(read_file(work.path / "rss" / "channels.txt")), added);
    const std::set<std::string> channels(added.begin(), added.end());

    const RunResult deduplicated = run_shell(command, work.path);
    ASSERT_EQ(deduplicated.status, 0) << deduplicated.err;
    EXPECT_EQ(lines_of(read_file(work.path / "rss" / "channels.txt")),
              std::vector<std::string>(channels.begin(), channels.end()));
}

struct ProxyCase {
    const char* name;
    std::string variable;  // set to the proxy's address
    std::string also;      // another NAME=value, or empty
    bool made_up_host;     // the link names a host that only the proxy knows
    bool through_the_proxy;
};

void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }

class Proxy : public testing::TestWithParam<ProxyCase> {};

TEST_P(Proxy, VariablesFromTheEnvironmentChooseTheRoute) {
    const ProxyCase& c = GetParam();
    const std::string page = channel_page("UCproxyproxyproxyproxypr");
    ServerThread proxy;
    std::string asked_for;
    std::string host;
    proxy.server.Get(".*", [&](const httplib::Request& request, httplib::Response& r) {
        asked_for = request.target;
        host = request.get_header_value("Host");
        r.set_content(page, "text/html");
    });
    proxy.start();
    ServerThread site;
    site.server.Get("/c", [&](const httplib::Request&, httplib::Response& r) { r.set_content(page, "text/html"); });
    site.start();

    ScratchFolder work;
    fs::create_directory(work.path / "rss");
    RunOptions options;
    options.working_folder = work.path;
    options.environment = {c.variable + "=http://127.0.0.1:" + std::to_string(proxy.port)};
    if (!c.also.empty()) options.environment.push_back(c.also);
    const std::string link = c.made_up_host ? "http://channels.feeds.test/c" : site.url("/c");
    const RunResult result = run_program(pellorin_path, {link}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(work.path / "rss" / "channels.txt"), feed_address_of("UCproxyproxyproxyproxypr") + "\n");
    EXPECT_EQ(proxy.requests, c.through_the_proxy ? 1 : 0);
    EXPECT_EQ(site.requests, c.through_the_proxy ? 0 : 1);
    if (c.made_up_host) {
        EXPECT_EQ(asked_for, link);
        EXPECT_EQ(host, "channels.feeds.test");
    }
}

INSTANTIATE_TEST_SUITE_P(Variables, Proxy,
                         testing::Values(ProxyCase{"http_proxy", "http_proxy", "", true, true},
                                         ProxyCase{"all_proxy", "all_proxy", "", true, true},
                                         ProxyCase{"upper_case_ALL_PROXY", "ALL_PROXY", "", true, true},
                                         ProxyCase{"upper_case_HTTP_PROXY_is_ignored", "HTTP_PROXY", "", false, false},
                                         ProxyCase{"no_proxy_goes_direct", "http_proxy", "no_proxy=127.0.0.1", false,
                                                   false}),
                         [](const testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

// A server that sends the headers and the start of a page, then nothing more
// until the test ends.
class StalledServer : public testing::TestWithParam<Program> {
protected:
    std::atomic<bool> released{false};
    ServerThread site;

    void SetUp() override {
        site.server.Get("/p", [this](const httplib::Request&, httplib::Response& r) {
            r.set_chunked_content_provider("text/html", [this](std::size_t offset, httplib::DataSink& sink) {
                if (offset == 0) return sink.write("<html><body>", 12);
                std::this_thread::sleep_for(10ms);
                return !released.load();
            });
        });
        site.start();
    }

    void TearDown() override { released = true; }
};

TEST_P(StalledServer, HoldsTheRunUntilTimeoutEndsIt) {
    ScratchFolder work;
    fs::create_directory(work.path / "rss");
    RunOptions options;
    options.working_folder = work.path;
    options.time_limit_seconds = 30;
    const auto started = std::chrono::steady_clock::now();
    const RunResult result = run_program("/usr/bin/timeout", {"1", *GetParam().path, site.url("/p")}, options);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(result.status, 124) << "timeout(1) ends the run it had to stop with 124";
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(fs::exists(work.path / "rss" / "channels.txt"));
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, StalledServer, testing::ValuesIn(both_programs), program_name);

}  // namespace
