#include "support.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <iomanip>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using cases::PrintTo;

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

struct ResponseCase {
    const char* name;
    int http_status;
    std::string body;
    int expected_status;
    std::string expected_err;
    std::optional<std::string> expected_list;  // none: the list file is not created
};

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
    EXPECT_EQ(site.requests, c.http_status == 301 ? 2 : 1) << "one request, and one more for a redirect";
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
        // A redirect leads to the page; its own body is never read.
        ResponseCase{"redirect_with_a_channel_body", 301, channel_page(id), 0, "",
                     feed_address_of("UCelsewhereelsewhereelse") + "\n"},
        // What the site answers for a link without www, plain http or a short link.
        ResponseCase{"redirect_with_a_short_body", 301, "<html><body>Moved</body></html>", 0, "",
                     feed_address_of("UCelsewhereelsewhereelse") + "\n"},
        // The feed of the channel that published the video, to the id's last byte.
        ResponseCase{"video_page_with_a_meta_tag", 200, named_video_page("UCvideometavideometavid9", true), 0, "",
                     feed_address_of("UCvideometavideometavid9") + "\n"},
        ResponseCase{"video_page_with_the_players_data", 200, named_video_page("UCplayerdataplayerdata_Z", false), 0,
                     "", feed_address_of("UCplayerdataplayerdata_Z") + "\n"},
        ResponseCase{"nul_shortens_the_page_text", 200, with_nul_at(channel_page(id, 20000), 4000), 1, not_exist,
                     std::nullopt},
        ResponseCase{"nul_hides_the_marker", 200, with_nul_at(channel_page(id, 20000), 10000), 0, "", std::nullopt},
        // A feed, reached by a redirect or saved, whose entries hold addresses.
        ResponseCase{"a_feed_document", 200,
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">" +
                         channel_page("UCEEEEEEEEEEEEEEEEEEEEEE"),
                     0, "", std::nullopt}),
    cases::case_name);

TEST_F(Pellorin, BodyInManyChunksGivesTheSameLine) {
    serve_in_pieces(site.server, "/c", channel_page(id, 50000), 7);
    site.start();
    const RunResult result = run({site.url("/c")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(list), line);
}

struct KindCase {
    const char* name;
    std::vector<std::string> options;  // before the link
    std::string page;
    int expected_status;
    std::string expected_err;
    std::optional<std::string> expected_line;  // none: the list file is not created
};

class PellorinKinds : public Pellorin, public testing::WithParamInterface<KindCase> {};

// Whatever gives the channel (its page, a video's page) gives its uploads of
// one kind too; a playlist's page gives the playlist's own feed, and no kind.
TEST_P(PellorinKinds, AppendTheFeedAskedFor) {
    const KindCase& c = GetParam();
    site.server.Get("/page",
                    [&c](const httplib::Request&, httplib::Response& r) { r.set_content(c.page, "text/html"); });
    site.start();
    std::vector<std::string> args = c.options;
    args.push_back(site.url("/page"));
    const RunResult result = run(args);
    EXPECT_EQ(result.status, c.expected_status);
    EXPECT_EQ(result.err, c.expected_err);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(site.requests, 1);
    if (c.expected_line) {
        EXPECT_EQ(read_file(list), *c.expected_line + "\n");
    } else {
        EXPECT_FALSE(fs::exists(list));
    }
}

const std::string video_channel = "UCvideometavideometavid9";
const std::string list_of_34 = "PLx0sYbCqOb8TBPRdmBHs5Iftvv9TPboYG";
std::string with_a_kind(const std::string& kind) {
    return "pellorin: " + kind + " applies to a channel, and the link is a playlist's; see pellorin --help\n";
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, PellorinKinds,
    testing::Values(
        KindCase{"channel_videos", {"--videos"}, channel_page(id), 0, "", uploads_feed_of("UULF", id)},
        KindCase{"channel_shorts", {"--shorts"}, channel_page(id), 0, "", uploads_feed_of("UUSH", id)},
        KindCase{"channel_live", {"--live"}, channel_page(id), 0, "", uploads_feed_of("UULV", id)},
        KindCase{"video_videos",
                 {"--videos"},
                 named_video_page(video_channel, true),
                 0,
                 "",
                 uploads_feed_of("UULF", video_channel)},
        KindCase{"video_shorts",
                 {"--shorts"},
                 named_video_page(video_channel, false),
                 0,
                 "",
                 uploads_feed_of("UUSH", video_channel)},
        KindCase{"video_live",
                 {"--live"},
                 named_video_page(video_channel, true),
                 0,
                 "",
                 uploads_feed_of("UULV", video_channel)},
        KindCase{"playlist", {}, playlist_page(list_of_34), 0, "", playlist_feed_of(list_of_34)},
        KindCase{"playlist_videos", {"--videos"}, playlist_page(list_of_34), 1, with_a_kind("--videos"), std::nullopt},
        KindCase{"playlist_live", {"--live"}, playlist_page(list_of_34), 1, with_a_kind("--live"), std::nullopt},
        KindCase{"mix", {}, playlist_page("RDaqz-KE-bpKQ"), 0, "", std::nullopt},
        KindCase{"watch_later", {"--videos"}, playlist_page("WL"), 0, "", std::nullopt},
        KindCase{"too_short_for_a_kind", {"--shorts"}, channel_page(id, 4999), 1, not_exist, std::nullopt}),
    cases::case_name);

struct FeedLinkRun {
    const char* name;
    std::vector<std::string> args;
    int expected_status;
    std::string expected_err;
    std::string expected_line;  // empty: no list
};

class PellorinFeedLinks : public Pellorin, public testing::WithParamInterface<FeedLinkRun> {};

// A feed address given as the link names its own feed: no request leaves
// the run, whichever host it names. The test server is every host's proxy
// here, so that one would be seen.
TEST_P(PellorinFeedLinks, AddTheFeedWithoutARequest) {
    const FeedLinkRun& c = GetParam();
    site.server.Get(".*", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(channel_page("UCEEEEEEEEEEEEEEEEEEEEEE"), "text/html");
    });
    site.start();
    RunOptions options;
    options.working_folder = work.path;
    const std::string proxy = "http://127.0.0.1:" + std::to_string(site.port);
    options.environment = {"all_proxy=" + proxy, "http_proxy=" + proxy, "https_proxy=" + proxy};
    const RunResult result = run_program(pellorin_path, c.args, options);
    EXPECT_EQ(result.status, c.expected_status);
    EXPECT_EQ(result.err, c.expected_err);
    EXPECT_EQ(site.requests, 0);
    if (c.expected_line.empty()) {
        EXPECT_FALSE(fs::exists(list));
    } else {
        EXPECT_EQ(read_file(list), c.expected_line + "\n");
    }
}

const std::string feeds = "https://www.youtube.com/feeds/videos.xml?";
const std::string a_list = "PLx0sYbCqOb8TBPRdmBHs5Iftvv9TPboYG";

INSTANTIATE_TEST_SUITE_P(
    Feeds, PellorinFeedLinks,
    testing::Values(
        FeedLinkRun{"channel", {feeds + "channel_id=" + id}, 0, "", feed_address_of(id)},
        FeedLinkRun{"channel_over_http_without_www",
                    {"http://youtube.com/feeds/videos.xml?channel_id=" + id},
                    0,
                    "",
                    feed_address_of(id)},
        FeedLinkRun{
            "channel_asked_for_videos", {"--videos", feeds + "channel_id=" + id}, 0, "", uploads_feed_of("UULF", id)},
        FeedLinkRun{"channel_asked_for_shorts",
                    {"--shorts", feeds + "channel_id=" + id + "&hl=en"},
                    0,
                    "",
                    uploads_feed_of("UUSH", id)},
        FeedLinkRun{
            "uploads_of_one_kind", {feeds + "playlist_id=UULV" + id.substr(2)}, 0, "", uploads_feed_of("UULV", id)},
        FeedLinkRun{"playlist", {feeds + "playlist_id=" + a_list}, 0, "", playlist_feed_of(a_list)},
        FeedLinkRun{"playlist_asked_for_videos",
                    {"--videos", feeds + "playlist_id=" + a_list},
                    1,
                    "pellorin: --videos applies to a channel, and the link is a playlist's; see pellorin --help\n",
                    ""}),
    cases::case_name);

struct KnownLineCase {
    const char* name;
    std::string list;  // before the run
    bool gains_the_line;
};

class PellorinKnownLines : public Pellorin, public testing::WithParamInterface<KnownLineCase> {};

// A line the list holds already is not added again: a line whose first
// field is the address, as newsboat reads it, and the list's last line
// counts without its newline too. A line added to a list whose last line
// lacks its newline comes after one. Either way the run ends with status 0
// and says nothing.
TEST_P(PellorinKnownLines, AddTheLineOnlyWhenTheListLacksIt) {
    const KnownLineCase& c = GetParam();
    serve_channel_page();
    write_file(list, c.list);
    const RunResult result = run({site.url("/c")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const std::string newline = c.list.empty() || c.list.ends_with('\n') ? "" : "\n";
    EXPECT_EQ(read_file(list), c.gains_the_line ? c.list + newline + line : c.list);
}

const std::string bare = feed_address_of(id);
const std::string earlier_channel_line = feed_address_of("UCearlierearlierearlier") + "\n";

INSTANTIATE_TEST_SUITE_P(
    Lines, PellorinKnownLines,
    testing::Values(KnownLineCase{"empty", "", true}, KnownLineCase{"another_channel", earlier_channel_line, true},
                    KnownLineCase{"the_line_first", line + earlier_channel_line, false},
                    KnownLineCase{"the_line_between", earlier_channel_line + line + earlier_channel_line, false},
                    KnownLineCase{"the_line_last", earlier_channel_line + line, false},
                    KnownLineCase{"the_line_last_without_its_newline", earlier_channel_line + bare, false},
                    KnownLineCase{"the_line_alone_without_its_newline", bare, false},
                    KnownLineCase{"another_kind_of_the_channel", uploads_feed_of("UULF", id) + "\n", true},
                    KnownLineCase{"the_line_with_more_after_it", bare + "x\n", true},
                    KnownLineCase{"the_line_after_other_text", "# " + line, true},
                    KnownLineCase{"the_line_with_a_carriage_return", bare + "\r\n", false},
                    KnownLineCase{"the_line_between_blanks", " \t" + bare + "\t \n", false},
                    KnownLineCase{"the_line_and_a_name", bare + " \"~Some channel\"\n", false},
                    KnownLineCase{"the_line_after_a_byte_order_mark", "\xEF\xBB\xBF" + line, false},
                    KnownLineCase{"the_line_in_upper_case",
                                  "HTTPS://WWW.YOUTUBE.COM/FEEDS/VIDEOS.XML?CHANNEL_ID=UCS6NMQVIDPUW0NUIX9C_WVA\n",
                                  true},
                    KnownLineCase{"another_channel_without_its_newline",
                                  earlier_channel_line.substr(0, earlier_channel_line.size() - 1), true},
                    KnownLineCase{"another_channel_after_a_carriage_return",
                                  earlier_channel_line.substr(0, earlier_channel_line.size() - 1) + "\r", true},
                    KnownLineCase{"the_line_one_byte_short", bare.substr(0, bare.size() - 1) + "\n", true},
                    // Past what one read takes.
                    KnownLineCase{"the_line_after_a_megabyte", std::string(1 << 20, '#') + "\n" + line, false}),
    cases::case_name);

// However the list's reads split it, a line held is found: the line at each
// offset around the first 64 KiB boundary, after one comment line of the
// length that puts it there.
TEST_F(Pellorin, FindsTheLineAtEachOffsetAroundTheFirstRead) {
    serve_channel_page();
    for (std::size_t offset = 65536 - 100; offset <= 65536 + 200; offset += 7) {
        const std::string before = std::string(offset - 1, '#') + "\n" + line;
        write_file(list, before);
        const RunResult result = run({site.url("/c")});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(read_file(list).size(), before.size()) << "the line at " << offset << " was added again";
    }
}

// What pellorin adds when the list's folder is missing: the folder the run
// looked in, whole (a run from cron starts elsewhere than the user's shell).
std::string missing_folder(const fs::path& work) {
    const std::string folder = (fs::canonical(work) / "rss").string();
    return "The folder " + folder + " is missing: mkdir " + folder + " makes it\n";
}

struct ListFault {
    const char* name;
    void (*arrange)(const fs::path& work);
    int error;
    bool folder_hint = false;  // the missing folder's hint follows the error
};

class PellorinListFaults : public Pellorin, public testing::WithParamInterface<ListFault> {};

TEST_P(PellorinListFaults, AFailedWriteIsReported) {
    serve_channel_page();
    fs::remove_all(work.path / "rss");
    GetParam().arrange(work.path);
    const RunResult result = run({site.url("/c")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, list_error(GetParam().error) + (GetParam().folder_hint ? missing_folder(work.path) : ""));
    EXPECT_EQ(result.out, "");
    if (GetParam().folder_hint) {
        EXPECT_FALSE(fs::exists(work.path / "rss")) << "the run made the folder";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PellorinListFaults,
    testing::Values(ListFault{"no_rss_folder", [](const fs::path&) {}, ENOENT, true},
                    // mkdir rss would fail: the folder's name is taken.
                    ListFault{"rss_a_dangling_link",
                              [](const fs::path& work) { fs::create_symlink(work / "gone", work / "rss"); }, ENOENT},
                    // The folder is there; what the list links to is not.
                    ListFault{"list_links_into_a_missing_folder",
                              [](const fs::path& work) {
                                  fs::create_directory(work / "rss");
                                  fs::create_symlink(work / "gone" / "list", work / "rss" / "channels.txt");
                              },
                              ENOENT},
                    ListFault{"list_path_is_a_folder",
                              [](const fs::path& work) { fs::create_directories(work / "rss" / "channels.txt"); },
                              EISDIR},
                    ListFault{"disk_full",
                              [](const fs::path& work) {
                                  fs::create_directory(work / "rss");
                                  fs::create_symlink("/dev/full", work / "rss" / "channels.txt");
                              },
                              ENOSPC}),
    cases::case_name);

// The folder's name goes into the hint quoted for a shell, a quote in it
// too, and with a '?' for each character that could drive a terminal.
TEST_F(Pellorin, TheHintQuotesTheFolderForAShellAndShowsNoControlCharacter) {
    serve_channel_page();
    struct Folder {
        std::string name, printed, quoted;
    };
    for (const Folder& f : {Folder{"it's", "it's", "it'\\''s"}, Folder{"a\x1b]0;owned\x07"
                                                                       "b",
                                                                       "a?]0;owned?b", "a?]0;owned?b"}}) {
        fs::create_directory(work.path / f.name);
        RunOptions options;
        options.working_folder = work.path / f.name;
        const RunResult result = run_program(pellorin_path, {site.url("/c")}, options);
        const std::string base = fs::canonical(work.path).string() + "/";
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, list_error(ENOENT) + "The folder " + base + f.printed + "/rss is missing: mkdir '" +
                                  base + f.quoted + "/rss' makes it\n");
    }
}

// An unknown option is echoed with a '?' for each character that could
// drive a terminal: a links file line cannot retitle it or clear it.
TEST_F(Pellorin, AnEchoedOptionCannotDriveTheTerminal) {
    const RunResult result = run({"-\x1b]0;owned\x07\x1b[2J\xe2\x80\xae"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "pellorin: unknown option: -?]0;owned??[2J?; see pellorin --help\n");
}

// After "--", an argument that begins with '-' is the link.
TEST_F(Pellorin, TheDoubleDashEndsTheOptions) {
    serve_channel_page();
    const RunResult result = run({"--videos", "--", site.url("/c")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(list), uploads_feed_of("UULF", id) + "\n");
    const RunResult dashed = run({"--", "-" + site.url("/c")});
    EXPECT_EQ(dashed.status, 255);
    // Taken as a link, whose failure libcurl names in its own words.
    EXPECT_TRUE(dashed.err.starts_with("Error: ")) << dashed.err;
}

// An open that waited for a reader would wait until the alarm ends the run.
TEST_F(Pellorin, AFifoThatNobodyReadsFailsAtOnce) {
    serve_channel_page();
    ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
    const RunResult result = run({site.url("/c")}, 10);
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

// Whether `signal` is pending for process `pid` and blocked there.
bool signal_held(pid_t pid, int signal) {
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    unsigned long pending = 0;
    unsigned long blocked = 0;
    for (std::string field; status >> field;) {
        std::string mask;
        if (field == "SigPnd:" || field == "ShdPnd:") {
            status >> mask;
            pending |= std::stoul(mask, nullptr, 16);
        } else if (field == "SigBlk:") {
            status >> mask;
            blocked = std::stoul(mask, nullptr, 16);
        }
    }
    const unsigned long bit = 1ul << (signal - 1);
    return (pending & blocked & bit) != 0;
}

// Another process's line, appended while it holds the lock.
const std::string other_line = feed_address_of("UCotherotherotherotherot") + "\n";
const std::string earlier_line = feed_address_of("UCearlierearlierearlier1") + "\n";

struct HeldLock {
    const char* name;
    int held;                    // LOCK_EX or LOCK_SH: either must hold the run back
    std::optional<rlim_t> room;  // when set, the file-size limit leaves this much room after the other line
    int expected_status;
    std::string expected_err;
    std::string gained;  // what the list gains after the other line
    std::string holder_appends = other_line;
};

class PellorinHeldLock : public Pellorin, public testing::WithParamInterface<HeldLock> {};

// The run waits while another process holds the lock, then appends after
// that process's line; a line that does not fit is cut back to the size
// seen under the lock, so the other line stays; and the list is read under
// the lock, so the run's own line, appended meanwhile, is not added twice.
TEST_P(PellorinHeldLock, WaitsForTheLockAndKeepsWhatWasAppendedMeanwhile) {
    const HeldLock& c = GetParam();
    serve_channel_page();
    write_file(list, earlier_line);
    // Close-on-exec: a copy of this descriptor in the child would hold the lock.
    const int holder = open(list.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, c.held), 0);
    RunOptions options;
    options.working_folder = work.path;
    options.time_limit_seconds = 30;
    if (c.room) options.file_size_limit = earlier_line.size() + other_line.size() + *c.room;
    auto running =
        std::async(std::launch::async, [&] { return run_program(pellorin_path, {site.url("/c")}, options); });
    EXPECT_NE(wait_until_in_call(running, work.path, SYS_flock, list), 0) << "the run must wait for the lock";
    EXPECT_EQ(write(holder, c.holder_appends.data(), c.holder_appends.size()),
              static_cast<ssize_t>(c.holder_appends.size()));
    close(holder);  // releases the lock
    const RunResult result = running.get();
    EXPECT_EQ(result.status, c.expected_status);
    EXPECT_EQ(result.err, c.expected_err);
    EXPECT_EQ(read_file(list), earlier_line + c.holder_appends + c.gained);
}

INSTANTIATE_TEST_SUITE_P(
    Lock, PellorinHeldLock,
    testing::Values(HeldLock{"appends_after_the_holder", LOCK_EX, std::nullopt, 0, "", line},
                    HeldLock{"appends_after_a_shared_holder", LOCK_SH, std::nullopt, 0, "", line},
                    HeldLock{"cuts_back_to_the_size_seen_under_the_lock", LOCK_EX, 10, 1, list_error(EFBIG), ""},
                    HeldLock{"finds_its_line_appended_by_the_holder", LOCK_EX, std::nullopt, 0, "", "", line}),
    cases::case_name);

struct InjectedFault {
    const char* name;
    const char* syscall;         // that fails on the list file
    const char* injection;       // what it does instead of running
    std::optional<rlim_t> room;  // when set, the file-size limit leaves this much room after the list
    int expected_status;
    std::string expected_err;
    std::string gained;
};

class PellorinInjectedFaults : public Pellorin, public testing::WithParamInterface<InjectedFault> {};

// A file system without locks (ENOLCK, EOPNOTSUPP, EINVAL) still gets the
// line in one write, but a line that fails part way is not cut off, since
// without the lock that could cut another run's line. Any other refusal is
// an error, and the list is left alone. A failed close after a good write is
// reported, though the line is in the list (the run cannot know that the file
// system kept it); after a failed write, the write's error is the one told.
TEST_P(PellorinInjectedFaults, KeepsTheListWholeWhenACallOnItFails) {
    const InjectedFault& c = GetParam();
    if (!tracing_works()) GTEST_SKIP() << tracing_refused;
    serve_channel_page();
    write_file(list, earlier_line);
    RunOptions options;
    options.working_folder = work.path;
    // strace matches an open by the path as the program spells it, the
    // calls on a descriptor by the file's own.
    tamper_with(options, c.syscall, c.injection,
                std::string_view(c.syscall) == "openat" ? fs::path("./rss/channels.txt") : list);
    if (c.room) options.file_size_limit = earlier_line.size() + *c.room;
    const RunResult result = run_program(pellorin_path, {site.url("/c")}, options);
    EXPECT_EQ(result.status, c.expected_status);
    EXPECT_EQ(result.err, c.expected_err);
    EXPECT_EQ(read_file(list), earlier_line + c.gained);
}

INSTANTIATE_TEST_SUITE_P(
    Syscalls, PellorinInjectedFaults,
    testing::Values(
        InjectedFault{"no_locks_ENOLCK", "flock", "error=ENOLCK", std::nullopt, 0, "", line},
        InjectedFault{"no_locks_EOPNOTSUPP", "flock", "error=EOPNOTSUPP", std::nullopt, 0, "", line},
        InjectedFault{"no_locks_EINVAL", "flock", "error=EINVAL", std::nullopt, 0, "", line},
        InjectedFault{"no_locks_ENOLCK_part_of_the_line_stays", "flock", "error=ENOLCK", 10, 1, list_error(EFBIG),
                      line.substr(0, 10)},
        InjectedFault{"no_locks_EOPNOTSUPP_part_of_the_line_stays", "flock", "error=EOPNOTSUPP", 10, 1,
                      list_error(EFBIG), line.substr(0, 10)},
        InjectedFault{"no_locks_EINVAL_part_of_the_line_stays", "flock", "error=EINVAL", 10, 1, list_error(EFBIG),
                      line.substr(0, 10)},
        InjectedFault{"lock_error_EBADF", "flock", "error=EBADF", std::nullopt, 1, list_error(EBADF), ""},
        InjectedFault{"lock_error_EIO", "flock", "error=EIO", std::nullopt, 1, list_error(EIO), ""},
        // Refused where the folder is there: no hint to make it.
        InjectedFault{"open_refused_EACCES", "openat", "error=EACCES", std::nullopt, 1, list_error(EACCES), ""},
        InjectedFault{"flags_unread_EIO", "fcntl", "error=EIO:when=1", std::nullopt, 1, list_error(EIO), ""},
        InjectedFault{"open_refused_EIO", "openat", "error=EIO", std::nullopt, 1, list_error(EIO), ""},
        InjectedFault{"read_error_EIO", "read", "error=EIO", std::nullopt, 1, list_error(EIO), ""},
        // A write that takes nothing and names no error: errno is stale then.
        InjectedFault{"write_takes_nothing", "write", "retval=0", std::nullopt, 1, list_error(EIO), ""},
        InjectedFault{"close_error_EIO_the_line_stays", "close", "error=EIO", std::nullopt, 1, list_error(EIO), line},
        InjectedFault{"close_error_EIO_after_a_failed_write_tells_the_write", "close", "error=EIO", 10, 1,
                      list_error(EFBIG), ""},
        // An append-only file (chattr +a) refuses the cut-back: both errors are told.
        InjectedFault{"cut_back_refused_part_of_the_line_stays", "ftruncate", "error=EPERM", 10, 1,
                      list_error(EFBIG) + "Error: could not cut ./rss/channels.txt back: " + std::strerror(EPERM) +
                          "; it may now end in part of a line\n",
                      line.substr(0, 10)}),
    cases::case_name);

// A device takes part of the line and then fails: it is not cut back (a
// device has no size to go back to), so the run tells the write's error alone.
TEST_F(Pellorin, ADeviceThatFailsPartWayIsNotCutBack) {
    if (!tracing_works()) GTEST_SKIP() << tracing_refused;
    serve_channel_page();
    fs::create_symlink("/dev/full", list);
    RunOptions options;
    options.working_folder = work.path;
    tamper_with(options, "write", "retval=10:when=1", "/dev/full");  // then its own ENOSPC
    const RunResult result = run_program(pellorin_path, {site.url("/c")}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, list_error(ENOSPC));
}

struct PermissionCase {
    const char* name;
    std::optional<std::string> before;  // the list before the run, or none
    fs::perms list_mode;
    fs::perms folder_mode;
    const char* injection;  // on the opens of the list, or null
    int expected_status;
    std::string expected_err;
    std::optional<std::string> after;  // the list after the run, or none
};

class PellorinPermissions : public Pellorin, public testing::WithParamInterface<PermissionCase> {};

// A list the run may read but not write is read, and refused only when it
// lacks the line; one it may write but not read gets the line unread. The
// run is another user's than the list's owner where the tests run as root,
// whom no mode stops, and the tests' user's elsewhere; it runs a copy of the
// program that such a user may run.
TEST_P(PellorinPermissions, ARunReadsWhatItMayAndWritesWhatItMay) {
    const PermissionCase& c = GetParam();
    if (c.injection != nullptr && !tracing_works()) GTEST_SKIP() << tracing_refused;
    serve_channel_page();
    fs::permissions(work.path, fs::perms::all);
    const fs::path program = work.path / "pellorin";
    fs::copy_file(pellorin_path, program);
    if (c.before) {
        write_file(list, *c.before);
        fs::permissions(list, c.list_mode);
    }
    fs::permissions(work.path / "rss", c.folder_mode);
    RunOptions options;
    options.working_folder = work.path;
    if (c.injection != nullptr) tamper_with(options, "openat", c.injection, "./rss/channels.txt");
    if (geteuid() == 0) {
        for (const char* word : {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"})
            options.wrapper.push_back(word);
    }
    const RunResult result = run_program(program.string(), {site.url("/c")}, options);
    fs::permissions(work.path / "rss", fs::perms::owner_all);
    EXPECT_EQ(result.status, c.expected_status);
    EXPECT_EQ(result.err, c.expected_err);
    if (c.after) {
        fs::permissions(list, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(read_file(list), *c.after);
    } else {
        EXPECT_FALSE(fs::exists(list));
    }
}

constexpr fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
constexpr fs::perms open_folder = fs::perms::all;
constexpr fs::perms closed_folder = fs::perms::all & ~writable;

INSTANTIATE_TEST_SUITE_P(
    Modes, PellorinPermissions,
    testing::Values(PermissionCase{"read_only_holding_the_line", line, readable, open_folder, nullptr, 0, "", line},
                    PermissionCase{"read_only_holding_it_with_a_carriage_return", bare + "\r\n", readable, open_folder,
                                   nullptr, 0, "", bare + "\r\n"},
                    PermissionCase{"read_only_lacking_the_line", earlier_channel_line, readable, open_folder, nullptr,
                                   1, list_error(EACCES), earlier_channel_line},
                    // Not read, so the line goes in each time.
                    PermissionCase{"write_only", line, writable, open_folder, nullptr, 0, "", line + line},
                    PermissionCase{"neither", line, fs::perms::none, open_folder, nullptr, 1, list_error(EACCES), line},
                    PermissionCase{"no_list_in_a_closed_folder", std::nullopt, readable, closed_folder, nullptr, 1,
                                   list_error(EACCES), std::nullopt},
                    PermissionCase{"a_closed_folder_holding_the_line", line, readable, closed_folder, nullptr, 0, "",
                                   line},
                    // Removed between the open refused and the open to read: opened anew.
                    PermissionCase{"read_only_and_gone_at_the_second_open", line, readable, open_folder,
                                   "error=ENOENT:when=2", 0, "", line}),
    cases::case_name);

// A FIFO list whose lock another process holds is replaced by a regular
// file while the run waits: the line goes into the file.
TEST_F(Pellorin, AFifoReplacedByAFileWhileTheRunWaitsLeavesTheLineInTheFile) {
    serve_channel_page();
    ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
    // Also the FIFO's reader, so that the run's open finds one.
    const int holder = open(list.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    auto running = std::async(std::launch::async, [&] { return run({site.url("/c")}, 30); });
    EXPECT_NE(wait_until_in_call(running, work.path, SYS_flock, list), 0) << "the run must wait for the lock";
    write_file(work.path / "rss" / "new", "kept\n");
    fs::rename(work.path / "rss" / "new", list);
    close(holder);
    const RunResult result = running.get();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(list), "kept\n" + line);
}

struct Replacement {
    const char* name;
    const char* command;  // run by sh in the working folder while the run waits for the lock
    std::string left;     // what the list's path names afterwards, before the run's line
};

class PellorinReplacedList : public Pellorin, public testing::WithParamInterface<Replacement> {};

// Another program that holds the lock replaces or removes the list while the
// run waits: the line goes into the list that the path names once the lock
// is free, not into the file that was replaced.
TEST_P(PellorinReplacedList, TheLineGoesIntoTheListThePathNames) {
    serve_channel_page();
    write_file(list, earlier_line);
    const int holder = open(list.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    auto running = std::async(std::launch::async, [&] { return run({site.url("/c")}, 30); });
    EXPECT_NE(wait_until_in_call(running, work.path, SYS_flock, list), 0) << "the run must wait for the lock";
    RunOptions shell;
    shell.working_folder = work.path;
    const RunResult replaced = run_program("/bin/sh", {"-c", GetParam().command}, shell);
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    close(holder);  // releases the lock
    const RunResult result = running.get();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(list), GetParam().left + line);
}

INSTANTIATE_TEST_SUITE_P(
    Lock, PellorinReplacedList,
    testing::Values(Replacement{"renamed_over_it", "printf 'kept\\n' > rss/new && mv rss/new rss/channels.txt",
                                "kept\n"},
                    Replacement{"removed", "rm rss/channels.txt", ""},
                    // Still linked, under another name: the path names another file.
                    Replacement{"moved_aside_and_made_anew",
                                "mv rss/channels.txt rss/channels.old && printf 'new\\n' > rss/channels.txt", "new\n"},
                    Replacement{"edited_by_sed_in_place", "sed -i 's/earlier/EARLIER/g' rss/channels.txt",
                                feed_address_of("UCEARLIEREARLIEREARLIER1") + "\n"}),
    cases::case_name);

class PellorinReplacedEachTime : public Pellorin, public testing::WithParamInterface<int> {};

// A holder that replaces the list each time the run has opened it and waits
// for its lock, taking the new file's lock before it gives up the old one:
// the run opens the list 8 times at most, so after 7 replacements it appends
// to the 8th file, and after 8 it gives up with EAGAIN. Each replaced file's
// lock is let go as the run moves on: the test takes it while the run waits
// on the next file.
TEST_P(PellorinReplacedEachTime, OpensTheListEightTimesAtMost) {
    const int replacements = GetParam();
    serve_channel_page();
    write_file(list, earlier_line);
    int holder = open(list.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    auto running = std::async(std::launch::async, [&] { return run({site.url("/c")}, 30); });
    int replaced = -1;  // a descriptor of the file replaced last
    const auto expect_replaced_lock_free = [&] {
        if (replaced < 0) return;
        EXPECT_EQ(flock(replaced, LOCK_EX | LOCK_NB), 0) << "the run still holds a replaced file's lock";
        close(replaced);
        replaced = -1;
    };
    const fs::path next = work.path / "rss" / "next";
    for (int n = 1; n <= replacements; ++n) {
        ASSERT_NE(wait_until_in_call(running, work.path, SYS_flock, list), 0) << "open " << n;
        expect_replaced_lock_free();
        replaced = open(list.c_str(), O_RDONLY | O_CLOEXEC);
        write_file(next, "list " + std::to_string(n) + "\n");
        const int next_holder = open(next.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_EQ(flock(next_holder, LOCK_EX), 0);
        fs::rename(next, list);
        close(holder);
        holder = next_holder;
    }
    const std::string last = "list " + std::to_string(replacements) + "\n";
    if (replacements < 8) {
        ASSERT_NE(wait_until_in_call(running, work.path, SYS_flock, list), 0) << "the last open";
        expect_replaced_lock_free();
        close(holder);
        const RunResult result = running.get();
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_file(list), last + line);
    } else {
        const RunResult result = running.get();
        expect_replaced_lock_free();
        close(holder);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, list_error(EAGAIN));
        EXPECT_EQ(read_file(list), last);
    }
}

INSTANTIATE_TEST_SUITE_P(Lock, PellorinReplacedEachTime, testing::Values(7, 8),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "_replacements";
                         });

// A file with the list's inode number on another file system is another
// file: the device counts too. The shim gives the list's descriptor another
// st_dev, which needs no second file system.
TEST_F(Pellorin, AFileOfTheSameInodeOnAnotherDeviceIsAnotherList) {
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizers' allocator cannot be replaced by a preloaded one";
#endif
    serve_channel_page();
    write_file(list, earlier_line);
    RunOptions options;
    options.working_folder = work.path;
    options.environment = {"LD_PRELOAD=" SETUP_FAILURE_SHIM, "SETUP_FAILURE=list_on_another_device"};
    const RunResult result = run_program(pellorin_path, {site.url("/c")}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, list_error(EAGAIN));
    EXPECT_EQ(read_file(list), earlier_line);
}

// timeout(1) and parallel --timeout end a run with SIGTERM; at a shell ^C
// is SIGINT and a closed terminal SIGHUP. All three are blocked from before
// the line's write on a regular list until after its cut-back and close, so
// that a signal takes effect once the line is in the list whole or cut off
// again; the signals that a fault raises stay unblocked (one raised while
// blocked leaves the process in a state that POSIX leaves undefined). The
// trace of the run's signal masks and writes shows it, for each write.
TEST_F(Pellorin, SignalsThatEndARunAreBlockedOverTheWholeLine) {
    if (!tracing_works()) GTEST_SKIP() << tracing_refused;
    serve_channel_page();
    write_file(list, earlier_line);
    const fs::path trace = work.path / "trace";
    RunOptions options;
    options.working_folder = work.path;
    options.wrapper = {"/usr/bin/strace", "-qq", "-o", trace.string(), "-y", "-e", "trace=rt_sigprocmask,write,close"};
#ifdef SANITIZED_BUILD
    // The sanitizers' leak check at exit cannot run under a tracer.
    options.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
    const RunResult result = run_program(pellorin_path, {site.url("/c")}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(list), earlier_line + line);

    // The mask in force at each call on the list, as the calls since the
    // last SIG_SETMASK or SIG_BLOCK made it.
    const std::string list_fd = "<" + fs::canonical(list).string() + ">";
    std::string mask;  // the set that strace printed for the last SIG_BLOCK, or empty
    int calls_on_the_list = 0;
    std::string written;  // "N<path>" of the descriptor that wrote the line
    for (const std::string& call : lines_of(read_file(trace))) {
        if (call.starts_with("rt_sigprocmask(SIG_BLOCK, ")) mask = call.substr(26, call.find(']') - 25);
        if (call.starts_with("rt_sigprocmask(SIG_SETMASK, ")) mask.clear();
        if (call.find(list_fd) == std::string::npos) continue;
        if (call.starts_with("write(")) written = call.substr(6, call.find('>') - 5);
        // The descriptor that read the list closed before the line's write.
        if (written.empty() || call.find("(" + written) == std::string::npos) continue;
        ++calls_on_the_list;
        if (call.starts_with("write(")) {
            // Every signal but the faults' and the two that libc keeps:
            // ~[ILL FPE BUS SEGV RTMIN RT_1] in strace's words.
            EXPECT_TRUE(mask.starts_with("~[")) << call << " under " << mask;
            for (const char* fault : {"ILL", "FPE", "BUS", "SEGV"})
                EXPECT_NE(mask.find(fault), std::string::npos) << mask;
            for (const char* ending : {"TERM", "INT", "HUP"}) EXPECT_EQ(mask.find(ending), std::string::npos) << mask;
        }
        if (call.starts_with("close(")) {
            EXPECT_FALSE(mask.empty()) << "the list is closed before the mask is restored";
        }
    }
    EXPECT_EQ(calls_on_the_list, 2) << read_file(trace);  // the write and the close
}

// A SIGTERM that arrives while the line is written waits, blocked, until
// the line is whole, and then ends the run, which is not reported as a
// success: the mask is restored.
TEST_F(Pellorin, ASignalDuringTheWriteEndsTheRunOnceTheLineIsWhole) {
    if (!tracing_works()) GTEST_SKIP() << tracing_refused;
    serve_channel_page();
    write_file(list, earlier_line);
    RunOptions options;
    options.working_folder = work.path;
    options.time_limit_seconds = 30;
    tamper_with(options, "write", "delay_enter=1000000", list);
    auto running =
        std::async(std::launch::async, [&] { return run_program(pellorin_path, {site.url("/c")}, options); });
    const pid_t pid = wait_until_in_call(running, work.path, SYS_write, list);
    ASSERT_NE(pid, 0) << "the run must be seen in its write";
    kill(pid, SIGTERM);
    const RunResult result = running.get();
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.err;
    EXPECT_EQ(read_file(list), earlier_line + line);
}

// SIGTERM ends a run that waits for room in a FIFO: a FIFO gets the line in
// one write of less than PIPE_BUF, which no signal splits, so nothing holds
// the signal back, and timeout(1) can end a run whose reader stalled.
TEST_F(Pellorin, ASignalEndsARunThatWaitsForAFullFifo) {
    serve_channel_page();
    ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
    const int reader = open(list.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int filler = open(list.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    while (write(filler, "x", 1) == 1) {
    }
    close(filler);
    auto running = std::async(std::launch::async, [&] { return run({site.url("/c")}, 30); });
    const pid_t pid = wait_until_in_call(running, work.path, SYS_write, list);
    ASSERT_NE(pid, 0) << "the write must wait for room in the pipe";
    kill(pid, SIGTERM);
    // Either the run ends, or the signal is seen waiting, blocked, while the
    // run waits for the pipe (every signal blocked: the alarm would not end
    // it either); then the reader goes, which ends the write.
    while (running.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        if (signal_held(pid, SIGTERM)) {
            ADD_FAILURE() << "SIGTERM is held back while the run waits for room in the FIFO";
            break;
        }
    }
    close(reader);
    EXPECT_EQ(running.get().status, 128 + SIGTERM);
}

// An open that finds no standard input takes descriptor 0 for the list.
TEST_F(Pellorin, AppendsWithStandardInputClosed) {
    serve_channel_page();
    RunOptions options;
    options.working_folder = work.path;
    options.close_stdin = true;
    const RunResult result = run_program(pellorin_path, {site.url("/c")}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(list), line);
}

TEST_F(Pellorin, WaitsForASlowReaderOfAFifo) {
    serve_channel_page();
    ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
    const int reader = open(list.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int filler = open(list.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    std::size_t filled = 0;
    while (write(filler, "x", 1) == 1) ++filled;  // until a write would block
    close(filler);
    auto running = std::async(std::launch::async, [&] { return run({site.url("/c")}, 30); });
    EXPECT_NE(wait_until_in_call(running, work.path, SYS_write, list), 0) << "the write must wait for room in the pipe";

    fcntl(reader, F_SETFL, 0);
    std::string received;
    char chunk[65536];
    for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) > 0;) received.append(chunk, static_cast<std::size_t>(n));
    close(reader);
    const RunResult result = running.get();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(received.size(), filled + line.size());
    EXPECT_EQ(received.substr(filled), line);
}

struct ListMode {
    mode_t umask;
    mode_t expected;
};

void PrintTo(const ListMode& mode, std::ostream* os) {
    *os << "umask " << std::oct << std::setw(3) << std::setfill('0') << mode.umask;
}

class PellorinNewListMode : public Pellorin, public testing::WithParamInterface<ListMode> {};

TEST_P(PellorinNewListMode, IsReadableByAllLessTheUmask) {
    serve_channel_page();
    RunOptions options;
    options.working_folder = work.path;
    options.umask = GetParam().umask;
    ASSERT_EQ(run_program(pellorin_path, {site.url("/c")}, options).status, 0);
    struct stat made {};
    ASSERT_EQ(stat(list.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Umask, PellorinNewListMode, testing::Values(ListMode{022, 0644}, ListMode{002, 0664}),
                         [](const testing::TestParamInfo<ListMode>& info) {
                             return "umask_0" + std::to_string(info.param.umask / 8) +
                                    std::to_string(info.param.umask % 8);
                         });

std::string channel_id_for(int n) {
    std::string number = std::to_string(n);
    return "UC" + std::string(22 - number.size(), 'p') + number;
}

// 48 runs at once for one channel, on a list that does not exist yet: the
// first to take the lock adds the line, and each later one finds it there.
TEST_F(Pellorin, ManyRunsAtOnceForOneChannelLeaveOneLine) {
    constexpr int runs = 48;
    site.server.new_task_queue = [] { return new httplib::ThreadPool(runs); };
    serve_channel_page();
    std::vector<std::future<RunResult>> started;
    for (int n = 0; n < runs; ++n) {
        started.push_back(std::async(std::launch::async, [&] { return run({site.url("/c")}); }));
    }
    for (auto& run : started) {
        const RunResult result = run.get();
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(site.requests, runs);
    EXPECT_EQ(read_file(list), line);
}

// 64 runs at once on a list with room for 32 lines (a file-size limit): the
// first 32 to take the lock append their lines whole; each later one's part
// of a line is cut off again, back to the size it saw under the lock. So the
// list holds exactly the lines of the runs that succeeded. Without the lock,
// part of a line would stay, or a cut-back could take another run's line.
TEST_F(Pellorin, ManyRunsAtOnceOnAListWithRoomForHalfKeepExactlyTheLinesTheyReport) {
    constexpr int runs = 64;
    constexpr int room = 32;
    site.server.new_task_queue = [] { return new httplib::ThreadPool(runs); };
    site.server.Get(R"(/c/(\d+))", [](const httplib::Request& request, httplib::Response& r) {
        r.set_content(channel_page(channel_id_for(std::stoi(request.matches[1])), 400000), "text/html");
    });
    site.start();
    RunOptions options;
    options.working_folder = work.path;
    options.file_size_limit = room * line.size() + 10;
    std::vector<std::future<RunResult>> started;
    for (int n = 0; n < runs; ++n) {
        started.push_back(std::async(std::launch::async, [&, n] {
            return run_program(pellorin_path, {site.url("/c/" + std::to_string(n))}, options);
        }));
    }
    std::multiset<std::string> reported;
    for (int n = 0; n < runs; ++n) {
        const RunResult result = started[static_cast<std::size_t>(n)].get();
        if (result.status == 0) {
            EXPECT_EQ(result.err, "");
            reported.insert(feed_address_of(channel_id_for(n)));
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, list_error(EFBIG));
        }
    }
    EXPECT_EQ(reported.size(), static_cast<std::size_t>(room));
    const std::string contents = read_file(list);
    EXPECT_EQ(contents.size(), room * line.size());
    const auto lines = lines_of(contents);
    EXPECT_EQ(std::multiset<std::string>(lines.begin(), lines.end()), reported);
}

}  // namespace
