#include "support.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string id = "UCs6nmQViDpUw0nuIx9c_WvA";
const std::string line = feed_address_of(id) + "\n";
const std::string not_exist = "That YouTube Channel does not exist\n";

class Pellorin : public testing::Test {
protected:
    ServerThread site;
    ScratchFolder work;
    fs::path list = work.path / "rss" / "channels.txt";

    void SetUp() override { fs::create_directory(work.path / "rss"); }

    // Serves the channel page at /c.
    void serve_channel_page() {
        site.server.Get(
            "/c", [](const httplib::Request&, httplib::Response& r) { r.set_content(channel_page(id), "text/html"); });
        site.start();
    }

    RunResult run(const std::vector<std::string>& args, unsigned time_limit_seconds = 0) {
        RunOptions options;
        options.working_folder = work.path;
        options.time_limit_seconds = time_limit_seconds;
        return run_program(pellorin_path, args, options);
    }
};

TEST_F(Pellorin, WrongArgumentCountShowsUsageAndMakesNoRequest) {
    serve_channel_page();
    for (const auto& args : {std::vector<std::string>{}, {site.url("/c"), site.url("/c")}}) {
        const RunResult result = run(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "how to use: (this program) (link to the youtube channel)\n");
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(site.requests, 0);
    EXPECT_FALSE(fs::exists(list));
}

struct ResponseCase {
    const char* name;
    int http_status;
    std::string body;
    int expected_status;
    std::string expected_err;
    std::optional<std::string> expected_list;  // none: the list file is not created
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.name; }

class PellorinResponses : public Pellorin, public testing::WithParamInterface<ResponseCase> {};

TEST_P(PellorinResponses, HandlesTheBodyAsThePageText) {
    const ResponseCase& c = GetParam();
    site.server.Get("/page", [&c](const httplib::Request&, httplib::Response& r) {
        r.status = c.http_status;
        if (c.http_status == 301) r.set_header("Location", "/elsewhere");
        r.set_content(c.body, "text/html");
    });
    site.server.Get("/elsewhere", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(channel_page("UCelsewhereelsewhereelse"), "text/html");
    });
    site.start();
    const RunResult result = run({site.url("/page")});
    EXPECT_EQ(result.status, c.expected_status);
    EXPECT_EQ(result.err, c.expected_err);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(site.requests, 1) << "exactly one request, no redirect followed";
    if (c.expected_list) {
        EXPECT_EQ(read_file(list), *c.expected_list);
    } else {
        EXPECT_FALSE(fs::exists(list));
    }
}

std::string with_nul_at(std::string body, std::size_t at) {
    body[at] = '\0';
    return body;
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, PellorinResponses,
    testing::Values(
        ResponseCase{"realistic_channel_page", 200, channel_page(id, 60000), 0, "", line},
        ResponseCase{"page_of_4999_characters", 200, channel_page(id, 4999), 1, not_exist, std::nullopt},
        ResponseCase{"page_of_5000_characters", 200, channel_page(id, 5000), 0, "", line},
        ResponseCase{"long_page_without_marker", 200, filler_page(30000), 0, "", std::nullopt},
        ResponseCase{"empty_body", 200, "", 1, not_exist, std::nullopt},
        ResponseCase{"not_found_with_a_channel_body", 404, channel_page(id), 0, "", line},
        ResponseCase{"not_found_with_a_short_body", 404, "<html>404 Not Found</html>", 1, not_exist, std::nullopt},
        ResponseCase{"redirect_body_is_used_as_it_is", 301, channel_page(id), 0, "", line},
        // What the site answers for a link without www, plain http or a short link.
        ResponseCase{"redirect_with_a_short_body", 301, "<html><body>Moved</body></html>", 1, not_exist, std::nullopt},
        ResponseCase{"nul_shortens_the_page_text", 200, with_nul_at(channel_page(id, 20000), 4000), 1, not_exist,
                     std::nullopt},
        ResponseCase{"nul_hides_the_marker", 200, with_nul_at(channel_page(id, 20000), 10000), 0, "", std::nullopt}),
    [](const testing::TestParamInfo<ResponseCase>& info) { return std::string(info.param.name); });

TEST_F(Pellorin, BodyInManyChunksGivesTheSameLine) {
    serve_in_pieces(site.server, "/c", channel_page(id, 50000), 7);
    site.start();
    const RunResult result = run({site.url("/c")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(list), line);
}

TEST_F(Pellorin, RefusedConnectionEndsWithCurlsText) {
    const RunResult result = run({"http://127.0.0.1:" + std::to_string(closed_port()) + "/c"});
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, curl_error(CURLE_COULDNT_CONNECT));
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(list));
}

TEST_F(Pellorin, MalformedLinkEndsWithCurlsText) {
    const RunResult result = run({"nosuchscheme://x"});
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, curl_error(CURLE_UNSUPPORTED_PROTOCOL));
}

TEST_F(Pellorin, ListFileKeepsItsLinesAndGainsOneEachRun) {
    serve_channel_page();
    const std::string earlier = "https://www.youtube.com/feeds/videos.xml?channel_id=UCearlierearlierearlier\n";
    write_file(list, earlier);
    for (int run_number = 0; run_number < 2; ++run_number) {
        const RunResult result = run({site.url("/c")});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(read_file(list), earlier + line + line);
}

struct ListFault {
    const char* name;
    void (*arrange)(const fs::path& work);
    int error;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ListFault& c, std::ostream* os) { *os << c.name; }

class PellorinListFaults : public Pellorin, public testing::WithParamInterface<ListFault> {};

TEST_P(PellorinListFaults, AFailedWriteIsReported) {
    serve_channel_page();
    fs::remove_all(work.path / "rss");
    GetParam().arrange(work.path);
    const RunResult result = run({site.url("/c")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, list_error(GetParam().error));
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(Faults, PellorinListFaults,
                         testing::Values(ListFault{"no_rss_folder", [](const fs::path&) {}, ENOENT},
                                         ListFault{"list_path_is_a_folder",
                                                   [](const fs::path& work) {
                                                       fs::create_directories(work / "rss" / "channels.txt");
                                                   },
                                                   EISDIR},
                                         ListFault{"disk_full",
                                                   [](const fs::path& work) {
                                                       fs::create_directory(work / "rss");
                                                       fs::create_symlink("/dev/full", work / "rss" / "channels.txt");
                                                   },
                                                   ENOSPC}),
                         [](const testing::TestParamInfo<ListFault>& info) { return std::string(info.param.name); });

TEST_F(Pellorin, AFifoThatNobodyReadsFailsAtOnce) {
    serve_channel_page();
    ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    const RunResult result = run({site.url("/c")}, 5);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, list_error(ENXIO));
}

TEST_F(Pellorin, AppendsToAFifoThatIsRead) {
    serve_channel_page();
    ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
    const int reader = open(list.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const RunResult result = run({site.url("/c")}, 5);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    char received[200];
    const ssize_t n = read(reader, received, sizeof received);
    close(reader);
    EXPECT_EQ(std::string(received, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), line);
}

TEST_F(Pellorin, AppendsThroughASymbolicLinkAndToDevNull) {
    serve_channel_page();
    const fs::path elsewhere = work.path / "elsewhere.txt";
    write_file(elsewhere, "kept\n");
    fs::create_symlink(elsewhere, list);
    EXPECT_EQ(run({site.url("/c")}).status, 0);
    EXPECT_EQ(read_file(elsewhere), "kept\n" + line);

    fs::remove(list);
    fs::create_symlink("/dev/null", list);
    const RunResult result = run({site.url("/c")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

TEST_F(Pellorin, DoesNotCreateTheRssFolder) {
    serve_channel_page();
    fs::remove_all(work.path / "rss");
    run({site.url("/c")});
    EXPECT_FALSE(fs::exists(work.path / "rss"));
}

std::string channel_id_for(int n) {
    std::string number = std::to_string(n);
    return "UC" + std::string(22 - number.size(), 'p') + number;
}

TEST_F(Pellorin, ManyRunsAtOnceAppendEveryLineWhole) {
    constexpr int runs = 64;
    site.server.new_task_queue = [] { return new httplib::ThreadPool(runs); };
    site.server.Get(R"(/c/(\d+))", [](const httplib::Request& request, httplib::Response& r) {
        r.set_content(channel_page(channel_id_for(std::stoi(request.matches[1])), 400000), "text/html");
    });
    site.start();
    std::vector<std::future<RunResult>> started;
    for (int n = 0; n < runs; ++n) {
        started.push_back(
            std::async(std::launch::async, [this, n] { return run({site.url("/c/" + std::to_string(n))}); }));
    }
    std::multiset<std::string> expected;
    for (int n = 0; n < runs; ++n) {
        const RunResult result = started[static_cast<std::size_t>(n)].get();
        EXPECT_EQ(result.status, 0) << result.err;
        expected.insert(feed_address_of(channel_id_for(n)));
    }
    const std::string contents = read_file(list);
    ASSERT_FALSE(contents.empty());
    EXPECT_EQ(contents.back(), '\n');
    std::multiset<std::string> lines;
    std::istringstream in(contents);
    for (std::string one; std::getline(in, one);) lines.insert(one);
    EXPECT_EQ(lines, expected);
}

}  // namespace
