// Both programs against broken servers, a body without end, an untrusted TLS
// peer, a memory limit, a full disk and a file-size limit: every failure must
// end as a failure, with nothing printed and the list file unchanged.
#include "gzipped.h"
#include "support.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using cases::PrintTo;

const std::string page_id = "UCfaultsfaultsfaultsfaul";

// A list file of many lines as scripts leave it: some earlier runs' lines
// and one line cut short at the very end.
std::string earlier_list() {
    std::string list;
    for (int n = 0; n < 2000; ++n) {
        list += feed_address_of("UC" + std::string(16, 'L') + std::to_string(100000 + n)) + "\n";
    }
    return list + "https://www.youtube.com/feeds/videos.xml?chan";
}

// A page that either program reads a result from: a channel feed link and,
// after it, a video title, both near the end (`length` is 62000 or more).
std::string page_for_both(std::size_t length = 90000) {
    std::string page = filler_page(length, feed_link(page_id), length - 3000);
    const std::string title = title_data("Both programs read this page");
    return page.replace(length - 2000, title.size(), title);
}

const std::string title_line = "Both programs read this page\n";
const std::string list_line = feed_address_of(page_id) + "\n";

class Faults : public testing::TestWithParam<Program> {
protected:
    ServerThread site;
    ScratchFolder work;
    fs::path list = work.path / "rss" / "channels.txt";

    void SetUp() override {
        fs::create_directory(work.path / "rss");
        write_file(list, earlier_list());
    }

    RunResult run(const std::string& link, RunOptions options = {}) {
        options.working_folder = work.path;
        return run_program(*GetParam().path, {link}, options);
    }

    // A failed run: status 255, the given text, nothing printed, the list as it was.
    void expect_failure(const RunResult& result, const std::string& err) {
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(read_file(list), earlier_list());
    }

    // A run of /p that the page limit ends within `seconds`, holding no more
    // than the limit and what a run needs besides.
    void expect_refused_at_the_page_limit(unsigned seconds) {
        RunOptions options;
        options.time_limit_seconds = seconds;
        const RunResult result = run(site.url("/p"), options);
        expect_failure(result, "Error: the page is larger than 64 MiB\n");
        EXPECT_LT(result.peak_resident_kib, 128 << 10) << "KiB at the peak";
    }

    // A successful run: the program's result and nothing else.
    void expect_result(const RunResult& result) {
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        const bool channel = GetParam().path == &pellorin_path;
        EXPECT_EQ(result.out, channel ? "" : title_line);
        // The list's last line, cut short, is ended before the new one.
        EXPECT_EQ(read_file(list), earlier_list() + (channel ? "\n" + list_line : ""));
    }
};

TEST_P(Faults, RefusedConnectionEndsWithCurlsText) {
    expect_failure(run("http://127.0.0.1:" + std::to_string(closed_port()) + "/p"), curl_error(CURLE_COULDNT_CONNECT));
}

// A link is held to http, https and file: a line of a links file cannot
// make a run speak another protocol to a local service, whose port here is
// the test server's, which must see nothing.
TEST_P(Faults, ALinkOfAnotherSchemeEndsBeforeAnyConnection) {
    site.start();
    const std::string port = std::to_string(site.port);
    for (const std::string scheme : {"gopher", "dict", "telnet", "ftp", "nosuchscheme"}) {
        expect_failure(run(scheme + "://127.0.0.1:" + port + "/SET%20key%20pwned"),
                       curl_error(CURLE_UNSUPPORTED_PROTOCOL));
    }
    EXPECT_EQ(site.requests, 0);
}

TEST_P(Faults, ConnectionDroppedMidBodyIsAFailure) {
    serve_cut_short(site.server, "/p", page_for_both(), 200000);
    site.start();
    expect_failure(run(site.url("/p")), curl_error(CURLE_PARTIAL_FILE));
}

TEST_P(Faults, SlowTinyPiecesGiveTheExactResult) {
    serve_in_pieces(site.server, "/p", page_for_both(62000), 3, 20us);
    site.start();
    expect_result(run(site.url("/p")));
}

TEST_P(Faults, BodyOfTheLargestPageGivesTheExactResult) {
#ifdef SANITIZED_BUILD
    // The sanitizers' realloc always copies, which makes exact growth
    // quadratic; a smaller body still crosses many reallocations.
    constexpr std::size_t length = 6 << 20;
#else
    constexpr std::size_t length = 64 << 20;  // the most a run holds, to the byte
#endif
    serve_in_pieces(site.server, "/p", page_for_both(length), 1 << 16);
    site.start();
    expect_result(run(site.url("/p")));
}

// The limit is 64 MiB to the byte: one byte more is refused.
TEST_P(Faults, BodyOneBytePastTheLargestPageIsRefused) {
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizers' realloc always copies: 64 MiB in exact steps takes over a minute";
#endif
    serve_in_pieces(site.server, "/p", page_for_both((64 << 20) + 1), 1 << 16);
    site.start();
    expect_failure(run(site.url("/p")), "Error: the page is larger than 64 MiB\n");
}

// Preloaded, the shim makes the download's set-up fail before any request:
// libcurl gives no handle, the first block of the buffer cannot be had, or
// libcurl has no cookie engine for the consent cookie.
TEST_P(Faults, FailedSetUpEndsBeforeAnyRequest) {
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizers' allocator cannot be replaced by a preloaded one";
#endif
    serve_in_pieces(site.server, "/p", page_for_both(), 4096);
    site.start();
    ScratchFolder counted;
    for (const char* failure : {"handle", "first_block", "no_cookies"}) {
        RunOptions options;
        options.environment = {"LD_PRELOAD=" SETUP_FAILURE_SHIM, std::string("SETUP_FAILURE=") + failure,
                               "SETUP_COUNTS=" + (counted.path / failure).string()};
        expect_failure(run(site.url("/p"), options), "HTTP request failed\n");
        EXPECT_EQ(site.requests, 0) << failure;
    }
    // The handle made before the first block failed is released all the same.
    EXPECT_EQ(read_file(counted.path / "handle"), "made 0 released 0\n");
    EXPECT_EQ(read_file(counted.path / "first_block"), "made 1 released 1\n");
    EXPECT_EQ(read_file(counted.path / "no_cookies"), "made 1 released 1\n");
}

TEST_P(Faults, UntrustedCertificateIsRefused) {
    ScratchFolder keys;
    const std::unique_ptr<ServerThread> made = untrusted_https_server(keys.path);
    ServerThread& secure = *made;
    secure.server.Get(
        "/p", [](const httplib::Request&, httplib::Response& r) { r.set_content(page_for_both(), "text/html"); });
    secure.start();
    expect_failure(run(secure.url("/p")), curl_error(CURLE_PEER_FAILED_VERIFICATION));
    EXPECT_EQ(secure.requests, 0) << "no request may pass an unverified handshake";
}

// A server that never ends its body is cut off once the page would pass
// 64 MiB: the run ends by itself, soon, holding no more than that.
TEST_P(Faults, EndlessBodyIsRefusedAtThePageLimit) {
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizers' realloc always copies: 64 MiB in exact steps takes over a minute";
#endif
    serve_endless(site.server, "/p");
    site.start();
    expect_refused_at_the_page_limit(30);
}

// gzip's form of `mebibytes` MiB of markup without markers: a small body
// that inflates far past the page limit.
std::string gzip_bomb(std::size_t mebibytes) {
    const std::string mebibyte(1 << 20, 'x');
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string out;
    char piece[1 << 16];
    for (std::size_t n = 0; n < mebibytes; ++n) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(mebibyte.data()));
        stream.avail_in = static_cast<uInt>(mebibyte.size());
        const int flush = n + 1 == mebibytes ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(piece);
            stream.avail_out = sizeof piece;
            deflate(&stream, flush);
            out.append(piece, sizeof piece - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// Serves `body` at `path` as the encoding `encoding` of a page.
void serve_encoded(httplib::Server& server, const std::string& path, std::string body, const std::string& encoding) {
    server.Get(path, [body = std::move(body), encoding](const httplib::Request&, httplib::Response& r) {
        r.set_header("Content-Encoding", encoding);
        r.set_content(body, "text/html");
    });
}

// The page asked for compressed and sent so gives the same result as the
// page sent plain; the request names every encoding libcurl decodes.
TEST_P(Faults, ACompressedPageGivesTheExactResult) {
    const std::string page = gzipped(page_for_both());
    serve_encoded(site.server, "/p", page, "gzip");
    site.start();
    expect_result(run(site.url("/p")));
    EXPECT_NE(site.accept_encoding().find("gzip"), std::string::npos) << site.accept_encoding();
    EXPECT_LT(page.size(), page_for_both().size() / 4) << "the test page was not compressed";
}

// A small compressed body that inflates past the page limit is refused
// there, holding no more than a plain body would.
TEST_P(Faults, ACompressedBodyThatInflatesPastThePageLimitIsRefused) {
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizers' realloc always copies: 64 MiB in exact steps takes over a minute";
#endif
    const std::string bomb = gzip_bomb(256);
    ASSERT_LT(bomb.size(), 4u << 20) << "not a bomb";
    serve_encoded(site.server, "/p", bomb, "gzip");
    site.start();
    expect_refused_at_the_page_limit(60);
}

// A body that does not decode as its encoding says is libcurl's error.
TEST_P(Faults, ABodyThatDoesNotDecodeIsAFailedDownload) {
    std::string broken = gzipped(page_for_both());
    broken.replace(broken.size() / 2, 64, std::string(64, '\x55'));
    serve_encoded(site.server, "/broken", broken, "gzip");
    serve_encoded(site.server, "/not-gzip", page_for_both(), "gzip");
    site.start();
    expect_failure(run(site.url("/broken")), curl_error(CURLE_BAD_CONTENT_ENCODING));
    expect_failure(run(site.url("/not-gzip")), curl_error(CURLE_BAD_CONTENT_ENCODING));
}

// Memory that runs out before the page limit is a plain write error.
TEST_P(Faults, BodyLargerThanTheAddressSpaceIsAWriteError) {
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#endif
    serve_endless(site.server, "/p");
    site.start();
    RunOptions options;
    // The buffer alone could not reach the page limit of 64 MiB in this space.
    options.address_space_limit = rlim_t{64} << 20;
    expect_failure(run(site.url("/p"), options), curl_error(CURLE_WRITE_ERROR));
}

// Besides a run with a result: a failed download (whose buffer must be
// freed too), an empty body (whose one byte must be set) and a page that
// ends inside the title window (which must not be read past the page), and
// a long page with no marker at all, searched to its very end.
// Each run under valgrind uses about a second of processor time and may use
// 30; the time on the clock has no limit of its own, as a busy machine
// stretches it many times over.
TEST_P(Faults, MemcheckFindsNoInvalidAccess) {
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "valgrind does not run sanitized programs";
#endif
    if (!fs::exists("/usr/bin/valgrind")) GTEST_SKIP() << "valgrind is not installed";
    const bool channel = GetParam().path == &pellorin_path;
    serve_in_pieces(site.server, "/p", page_for_both(), 4096);
    site.server.Get("/empty", [](const httplib::Request&, httplib::Response& r) { r.set_content("", "text/html"); });
    serve_in_pieces(site.server, "/ends_in_the_window", page_for_both().substr(0, 90000 - 2000 + 1 + 22 + 20), 4096);
    serve_in_pieces(site.server, "/no_marker", std::string(300000, 'f'), 4096);
    site.start();
    RunOptions options;
    options.wrapper = {"/usr/bin/valgrind", "--quiet", "--error-exitcode=99", "--leak-check=full",
                       "--errors-for-leak-kinds=definite"};
    options.processor_seconds_limit = 30;
    expect_result(run(site.url("/p"), options));
    const std::tuple<std::string, int, std::string> others[] = {
        {"http://127.0.0.1:" + std::to_string(closed_port()) + "/p", 255, ""},
        {site.url("/empty"), channel ? 1 : 0, ""},
        {site.url("/ends_in_the_window"), 0, channel ? "" : title_line.substr(0, 20) + "\n"},
        {site.url("/no_marker"), 0, ""},
    };
    for (const auto& [link, status, out] : others) {
        const RunResult result = run(link, options);
        EXPECT_EQ(result.status, status) << link << "\n" << result.err;
        EXPECT_EQ(result.out, out) << link;
    }
    // A set-up that fails after the page's first block was had frees it.
    options.environment = {"LD_PRELOAD=" SETUP_FAILURE_SHIM, "SETUP_FAILURE=no_cookies"};
    const RunResult set_up_failed = run(site.url("/p"), options);
    EXPECT_EQ(set_up_failed.status, 255) << set_up_failed.err;
    EXPECT_EQ(set_up_failed.err, "HTTP request failed\n");
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, Faults, testing::ValuesIn(both_programs), cases::case_name);

struct ListFailure {
    const char* name;
    std::string earlier;         // the list before the run
    std::string body;            // empty: nothing listens at the link
    std::optional<rlim_t> room;  // when set, a file-size limit this many bytes past the list's size
    int expected_status;
    std::string expected_err;
    std::string gained = "";  // what the list gains: nothing, unless the run succeeds
};

const char* signal_name(FileSizeSignal signal) {
    switch (signal) {
        case FileSizeSignal::default_action:
            return "sigxfsz_default";
        case FileSizeSignal::ignored:
            return "sigxfsz_ignored";
        case FileSizeSignal::blocked:
            return "sigxfsz_blocked";
    }
    return "?";
}

class ListUnderFaults : public testing::TestWithParam<std::tuple<ListFailure, FileSizeSignal>> {};

TEST_P(ListUnderFaults, KeepsEveryEarlierByteAndAddsOnlyWholeLines) {
    const ListFailure& c = std::get<0>(GetParam());
    ServerThread site;
    site.server.Get("/c", [&c](const httplib::Request&, httplib::Response& r) { r.set_content(c.body, "text/html"); });
    site.start();
    ScratchFolder work;
    fs::create_directory(work.path / "rss");
    const fs::path list = work.path / "rss" / "channels.txt";
    write_file(list, c.earlier);
    const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, list.c_str(), long_ago, 0), 0);

    RunOptions options;
    options.working_folder = work.path;
    options.file_size_signal = std::get<1>(GetParam());
    if (c.room) options.file_size_limit = c.earlier.size() + *c.room;
    const std::string link =
        c.body.empty() ? "http://127.0.0.1:" + std::to_string(closed_port()) + "/c" : site.url("/c");
    const RunResult result = run_program(pellorin_path, {link}, options);
    EXPECT_EQ(result.status, c.expected_status);
    EXPECT_EQ(result.err, c.expected_err);
    EXPECT_EQ(read_file(list), c.earlier + c.gained);
    // A run that wrote nothing has nothing to cut back: a cut-back would
    // still change the list's time (and, without the lock, another's line).
    if (c.gained.empty() && c.room.value_or(0) == 0) {
        struct stat after {};
        ASSERT_EQ(stat(list.c_str(), &after), 0);
        EXPECT_EQ(after.st_mtim.tv_sec, long_ago[1].tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, 0);
    }
}

std::string list_test_name(const testing::TestParamInfo<ListUnderFaults::ParamType>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + signal_name(std::get<1>(info.param));
}

// A short list of whole lines, and the long one that ends in a cut-short line.
const std::string short_list = feed_address_of("UCshortshortshortshortsh") + "\n";

// Thirteen whole lines: 1001 bytes, 23 short of what `ulimit -f 1` allows.
std::string list_of_1001_bytes() {
    std::string list;
    for (int n = 0; n < 13; ++n) list += feed_address_of("UC" + std::string(20, 'k') + std::to_string(10 + n)) + "\n";
    return list;
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, ListUnderFaults,
    testing::Combine(testing::Values(ListFailure{"download_fails", earlier_list(), "", std::nullopt, 255,
                                                 curl_error(CURLE_COULDNT_CONNECT)},
                                     ListFailure{"page_too_short", earlier_list(), channel_page(page_id, 4999),
                                                 std::nullopt, 1, "That YouTube Channel does not exist\n"},
                                     ListFailure{"no_marker", earlier_list(), filler_page(50000), std::nullopt, 0, ""}),
                     testing::Values(FileSizeSignal::default_action)),
    list_test_name);

// A file-size limit, as `ulimit -f` or systemd's LimitFSIZE= set it, at the
// list's size or within the new line: the bytes that did go in are cut off
// again, whatever SIGXFSZ was set to when the run started.
INSTANTIATE_TEST_SUITE_P(
    FileSizeLimit, ListUnderFaults,
    testing::Combine(
        testing::Values(
            ListFailure{"limit_at_the_list_size", earlier_list(), channel_page(page_id), 0, 1, list_error(EFBIG)},
            ListFailure{"limit_within_the_line", earlier_list(), channel_page(page_id), 10, 1, list_error(EFBIG)},
            ListFailure{"short_list_limit_at_its_size", short_list, channel_page(page_id), 0, 1, list_error(EFBIG)},
            ListFailure{"short_list_limit_within_the_line", short_list, channel_page(page_id), 10, 1,
                        list_error(EFBIG)},
            ListFailure{"short_list_room_for_all_but_the_newline", short_list, channel_page(page_id), 76, 1,
                        list_error(EFBIG)},
            ListFailure{"short_list_room_for_just_the_line", short_list, channel_page(page_id), 77, 0, "", list_line},
            // A list whose last line lacks its newline gets one before the
            // line, in the same write: both go in, or neither.
            ListFailure{"cut_short_list_room_for_the_line_not_the_newline", earlier_list(), channel_page(page_id), 77,
                        1, list_error(EFBIG)},
            ListFailure{"cut_short_list_room_for_both", earlier_list(), channel_page(page_id), 78, 0, "",
                        "\n" + list_line},
            ListFailure{"list_of_1001_bytes_under_ulimit_f_1", list_of_1001_bytes(), channel_page(page_id), 1024 - 1001,
                        1, list_error(EFBIG)}),
        testing::Values(FileSizeSignal::default_action, FileSizeSignal::ignored, FileSizeSignal::blocked)),
    list_test_name);

}  // namespace
