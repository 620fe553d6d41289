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
#include <future>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using cases::PrintTo;

const fs::path source_dir = SOURCE_DIR;
const std::string program_dir = fs::path(pellorin_path).parent_path().string();

// The lines of a batch's standard error that name a failed link.
std::vector<std::string> named_failures(const std::string& err) {
    std::vector<std::string> named;
    for (const auto& line : lines_of(err)) {
        if (line.rfind("failed: ", 0) == 0) named.push_back(line);
    }
    return named;
}

// Each line without the white space that begins it: a command broken over
// lines is shown indented in the documents, and sh does not mind either way.
std::string unindented(const std::string& text) {
    std::string lines;
    for (const auto& line : lines_of(text))
        lines += line.substr(std::min(line.find_first_not_of(" \t"), line.size())) + "\n";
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
        EXPECT_NE(unindented(rendered(document)).find(unindented(command)), std::string::npos)
            << document << " does not show:\n"
            << command;
    }
}

// A documented command as the tests run it: with a short timeout in place
// of the documents' minute, so that a stalled link is given up in seconds.
std::string with_short_timeout(std::string command) {
    const std::string minute = "timeout 60";
    for (std::size_t at = command.find(minute); at != std::string::npos; at = command.find(minute, at)) {
        command.replace(at, minute.size(), "timeout 2");
    }
    return command;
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

// Before installing, the README's way to find the programs and to read their
// manual pages in the checkout, with a PATH that knows nothing of them.
TEST(FromTheCheckout, TheProgramsAndPagesAreFoundAsTheReadmeSays) {
    const std::string readme = rendered("README.md");
    const std::string path_line = "PATH=\"$PWD/build:$PATH\"";
    EXPECT_NE(readme.find("`" + path_line + "`"), std::string::npos) << "README.md does not show " << path_line;
    ScratchFolder checkout;
    fs::create_directory_symlink(program_dir, checkout.path / "build");
    fs::create_directory_symlink(source_dir / "man", checkout.path / "man");
    RunOptions options;
    options.working_folder = checkout.path;
    options.environment = {"PATH=/usr/bin:/bin"};
    const RunResult found = run_program(
        "/bin/sh", {"-c", path_line + "\ncommand -v pellorin && command -v varnosk && pellorin --version"}, options);
    EXPECT_EQ(found.status, 0) << found.err;
    const auto lines = lines_of(found.out);
    ASSERT_GE(lines.size(), 3u) << found.out;
    EXPECT_EQ(lines[0], (checkout.path / "build" / "pellorin").string());
    EXPECT_EQ(lines[1], (checkout.path / "build" / "varnosk").string());
    EXPECT_EQ(lines[2], "pellorin " PROJECT_VERSION);

    for (const std::string page : {"pellorin", "varnosk"}) {
        const std::string command = "man -l man/" + page + ".1";
        EXPECT_NE(readme.find("`" + command + "`"), std::string::npos) << "README.md does not show " << command;
        const RunResult shown = run_program("/bin/sh", {"-c", command}, options);
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_NE(shown.out.find("SYNOPSIS"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find(page + " LINK"), std::string::npos) << shown.out;
    }
}

std::string channel_id_for(int n) {
    const std::string number = std::to_string(n);
    return "UCrecipe" + std::string(16 - number.size(), 'r') + number;
}

// Serves the channel page of channel_id_for(N) at /c/N.
void serve_numbered_channels(httplib::Server& server) {
    server.Get(R"(/c/(\d+))", [](const httplib::Request& request, httplib::Response& r) {
        r.set_content(channel_page(channel_id_for(std::stoi(request.matches[1]))), "text/html");
    });
}

constexpr int good_links = 5;

// Serves GET `path` as the headers and the start of a page, then nothing
// more until `released` is set (or for 100 s at most).
void serve_stalled(httplib::Server& server, const std::string& path, const std::atomic<bool>& released) {
    server.Get(path, [&released](const httplib::Request&, httplib::Response& r) {
        const auto until = std::chrono::steady_clock::now() + 100s;
        r.set_chunked_content_provider("text/html", [&released, until](std::size_t offset, httplib::DataSink& sink) {
            if (offset == 0) return sink.write("<html><body>", 12);
            std::this_thread::sleep_for(10ms);
            return !released.load() && std::chrono::steady_clock::now() < until;
        });
    });
}

// Sets the flag when it goes out of scope, before the server that waits for it.
struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag = true; }
};

struct PellorinRecipe {
    const char* name;
    std::string command;
    std::vector<std::string> documents;  // that show the command
    std::string report_command;          // empty: the command's own error lines that start with "failed: "
    std::string retry_command;           // empty: none is shown
    std::string (*report_line)(int status, const std::string& link);
    int expected_status;             // of the batch command, with three links failing (four with a stalled one)
    int retry_status;                // of the retry, with two links failing
    int tries;                       // how often a link that always fails is run by the batch command
    bool with_stalled_link = false;  // a link whose server stops sending, which the recipe must bound
};

// The failure listing and the retry are shown in the manual page only.
const std::vector<std::string> pellorin_page = {"man/pellorin.1"};

class PellorinBatch : public testing::TestWithParam<PellorinRecipe> {};

// A refused link, a short page and a page that is short at first: each is
// named as it stands in links.txt, with its status; a retry runs only those.
TEST_P(PellorinBatch, AddsEveryGoodChannelOnceAndNamesTheFailures) {
    const PellorinRecipe& recipe = GetParam();
    expect_documented(recipe.command, recipe.documents);
    if (!recipe.report_command.empty()) expect_documented(recipe.report_command, pellorin_page);
    if (!recipe.retry_command.empty()) expect_documented(recipe.retry_command, pellorin_page);

    std::atomic<bool> released{false};
    ServerThread site;
    const Release release{released};
    serve_stalled(site.server, "/stalled", released);
    std::atomic<int> good_requests{0};
    site.server.Get(R"(/c/(\d+))", [&good_requests](const httplib::Request& request, httplib::Response& r) {
        ++good_requests;
        r.set_content(channel_page(channel_id_for(std::stoi(request.matches[1]))), "text/html");
    });
    std::atomic<int> short_requests{0};
    site.server.Get("/short", [&short_requests](const httplib::Request&, httplib::Response& r) {
        ++short_requests;
        r.set_content("<html><body>Moved</body></html>", "text/html");
    });
    std::atomic<bool> flaky_is_back{false};
    site.server.Get("/flaky", [&flaky_is_back](const httplib::Request&, httplib::Response& r) {
        r.set_content(flaky_is_back ? channel_page(channel_id_for(8)) : "<html></html>", "text/html");
    });
    site.start();
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port()) + "/c/99";
    const std::string bad = site.url("/short");
    const std::string flaky = site.url("/flaky");
    const std::string stalled = site.url("/stalled");
    std::vector<std::string> failed = {refused, bad, flaky};
    if (recipe.with_stalled_link) failed.push_back(stalled);
    std::string links = refused + "\n";
    std::multiset<std::string> expected_list;
    for (int n = 0; n < good_links; ++n) {
        links += site.url("/c/" + std::to_string(n)) + "\n";
        if (n == 1 && recipe.with_stalled_link) links += stalled + "\n";
        if (n == 2) links += bad + "\n";
        if (n == 3) links += flaky + "\n";
        expected_list.insert(feed_address_of(channel_id_for(n)));
    }

    ScratchFolder work;
    fs::create_directory(work.path / "rss");
    write_file(work.path / "links.txt", links);
    const auto list = [&] {
        const auto lines = lines_of(read_file(work.path / "rss" / "channels.txt"));
        return std::multiset<std::string>(lines.begin(), lines.end());
    };
    // The failures as the recipe names them, in the order of the links where
    // the recipe keeps that order.
    const auto report = [&](const RunResult& batch) {
        std::vector<std::string> named;
        if (recipe.report_command.empty()) {
            named = named_failures(batch.err);
            std::sort(named.begin(), named.end());
        } else {
            const RunResult reported = run_shell(recipe.report_command, work.path);
            EXPECT_EQ(reported.status, 0) << reported.err;
            named = lines_of(reported.out);
        }
        return named;
    };
    const auto expected_report = [&](std::vector<std::string> failed) {
        std::vector<std::string> lines;
        for (const auto& link : failed) lines.push_back(recipe.report_line(link == refused ? 255 : 1, link));
        if (recipe.report_command.empty()) std::sort(lines.begin(), lines.end());
        return lines;
    };

    const auto started = std::chrono::steady_clock::now();
    const RunResult batch = run_shell(with_short_timeout(recipe.command), work.path);
    if (recipe.with_stalled_link) {
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "the stalled link must be given up";
    }
    EXPECT_EQ(batch.status, recipe.expected_status) << batch.err;
    EXPECT_EQ(short_requests, recipe.tries) << "runs of the link that always fails";
    EXPECT_EQ(list(), expected_list) << batch.err;
    EXPECT_EQ(report(batch), expected_report(failed));
    if (recipe.retry_command.empty()) return;

    flaky_is_back = true;
    const RunResult retry = run_shell(with_short_timeout(recipe.retry_command), work.path);
    EXPECT_EQ(retry.status, recipe.retry_status) << retry.err;
    EXPECT_EQ(good_requests, good_links) << "a channel that was added is not asked for again";
    EXPECT_EQ(short_requests, 2 * recipe.tries);
    expected_list.insert(feed_address_of(channel_id_for(8)));
    EXPECT_EQ(list(), expected_list) << retry.err;
    EXPECT_EQ(report(retry), expected_report({refused, bad}));
}

const PellorinRecipe pellorin_recipes[] = {
    PellorinRecipe{"parallel_with_a_job_log",
                   "parallel --joblog pellorin.log --retries 2 --timeout 60 \\\n"
                   "    pellorin :::: links.txt",
                   {"README.md", "man/pellorin.1"},
                   "awk -F '\\t' 'NR == FNR { link[NR] = $0; next }\n"
                   "    FNR > 1 { status[$1] = $7 }\n"
                   "    END { for (n = 1; n in link; n++)\n"
                   "        if (status[n] != 0) print status[n] \"\\t\" link[n] }' \\\n"
                   "    links.txt pellorin.log",
                   "parallel --joblog pellorin.log --resume-failed --retries 2 \\\n"
                   "    --timeout 60 pellorin :::: links.txt",
                   [](int status, const std::string& link) { return std::to_string(status) + "\t" + link; },
                   3,  // GNU parallel ends with the number of jobs that failed
                   2,
                   2},
    PellorinRecipe{"xargs_with_a_wrapper",
                   "xargs -P 8 -I {} sh -c 'timeout 60 pellorin \"$1\" ||\n"
                   "    { echo \"failed: $1\" >&2; exit 1; }' _ {} < links.txt",
                   pellorin_page, "", "", [](int, const std::string& link) { return "failed: " + link; },
                   123,  // GNU xargs: some command ended with a status from 1 to 125
                   0, 1, true}};

INSTANTIATE_TEST_SUITE_P(Documented, PellorinBatch, testing::ValuesIn(pellorin_recipes), cases::case_name);

struct VarnoskRecipe {
    const char* name;
    std::string command;
    std::vector<std::string> documents;
    bool in_link_order;
    bool lists_links_without_a_title;
    bool names_failures;             // on standard error, as "failed: LINK"
    int expected_status;             // with one link failing (two with a stalled one)
    bool with_stalled_link = false;  // a link whose server stops sending, which the recipe must bound
};

class VarnoskBatch : public testing::TestWithParam<VarnoskRecipe> {};

TEST_P(VarnoskBatch, PrintsEachTitleAfterItsLink) {
    const VarnoskRecipe& recipe = GetParam();
    expect_documented(recipe.command, recipe.documents);

    std::atomic<bool> released{false};
    ServerThread site;
    const Release release{released};
    serve_stalled(site.server, "/stalled", released);
    site.server.Get(R"(/v/(\d+))", [](const httplib::Request& request, httplib::Response& r) {
        r.set_content(video_page("Video number " + std::string(request.matches[1])), "text/html");
    });
    site.server.Get("/untitled", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(filler_page(80000), "text/html");
    });
    site.start();
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port()) + "/v/99";
    const std::string stalled = site.url("/stalled");
    std::string links = refused + "\n";
    std::vector<std::string> failed = {"failed: " + refused};
    if (recipe.with_stalled_link) {
        links += stalled + "\n";
        failed.push_back("failed: " + stalled);
    }
    std::vector<std::string> expected;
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
    write_file(work.path / "videos.txt", links);
    const auto started = std::chrono::steady_clock::now();
    const RunResult batch = run_shell(with_short_timeout(recipe.command), work.path);
    if (recipe.with_stalled_link) {
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "the stalled link must be given up";
    }
    EXPECT_EQ(batch.status, recipe.expected_status) << batch.err;
    if (recipe.names_failures) {
        std::vector<std::string> named = named_failures(batch.err);
        std::sort(named.begin(), named.end());
        std::sort(failed.begin(), failed.end());
        EXPECT_EQ(named, failed) << batch.err;
    }
    std::vector<std::string> printed = lines_of(batch.out);
    if (!recipe.in_link_order) {
        std::sort(printed.begin(), printed.end());
        std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(printed, expected) << batch.err;
}

const VarnoskRecipe varnosk_recipes[] = {
    VarnoskRecipe{"parallel_in_link_order",
                  "parallel -k --tag --timeout 60 varnosk :::: videos.txt",
                  {"README.md", "man/varnosk.1"},
                  true,
                  false,
                  false,
                  1},  // GNU parallel ends with the number of jobs that failed
    VarnoskRecipe{"xargs_with_printf",
                  "xargs -P 8 -I {} sh -c '\n"
                  "    title=$(timeout 60 varnosk \"$1\") ||\n"
                  "        { echo \"failed: $1\" >&2; exit 1; }\n"
                  "    printf \"%s\\t%s\\n\" \"$1\" \"$title\"' _ {} < videos.txt",
                  {"man/varnosk.1"},
                  false,
                  true,
                  true,
                  123,
                  true}};  // GNU xargs: some command ended with a status from 1 to 125

INSTANTIATE_TEST_SUITE_P(Documented, VarnoskBatch, testing::ValuesIn(varnosk_recipes), cases::case_name);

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

// newsboat runs a urls-file line that begins with "exec:" as a shell command.
// A channel's owner writes its description, which the page holds after the
// channel's feed link: whatever it says, the list gains only the feed
// address, and newsboat's reload runs nothing.
TEST_F(Newsboat, AChannelsDescriptionRunsNoCommandOnReload) {
    const std::string command_line = "exec:true${IFS}xxxxxxxxxfeeds/;touch${IFS}pwned;#zzzzzzzzzzzzzzzzzzz";
    const std::string id = "UCdescribeddescribeddesc";
    std::string page = channel_page(id, 30000);
    page.replace(30000 - 190, command_line.size(), command_line);
    site.server.Get("/described",
                    [&page](const httplib::Request&, httplib::Response& r) { r.set_content(page, "text/html"); });
    RunOptions options;
    options.working_folder = work.path;
    const RunResult result = run_program(pellorin_path, {site.url("/described")}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(work.path / "rss" / "channels.txt"), feed_address_of(id) + "\n");

    run_shell("newsboat -u rss/channels.txt -x reload", work.path);
    EXPECT_FALSE(fs::exists(work.path / "pwned")) << "newsboat ran a command from the list";

    // The same text as a line of its own does run: the check above can fail.
    write_file(work.path / "rss" / "hostile.txt", command_line + "\n");
    run_shell("newsboat -u rss/hostile.txt -x reload", work.path);
    EXPECT_TRUE(fs::exists(work.path / "pwned")) << "this newsboat runs no exec: line; the check above proves nothing";
}

const std::string deduplicate = "flock rss sort -u -o rss/channels.txt rss/channels.txt";

// pellorin adds no channel the list holds; a list that an older pellorin
// wrote may hold repeats, which the documented command drops as it sorts.
TEST_F(Deduplication, TheDocumentedCommandSortsAndDropsOlderRepeats) {
    expect_documented(deduplicate, {"man/pellorin.1"});

    const std::string older = feed_address_of(channel_id_for(2)) + "\n" + feed_address_of(channel_id_for(0)) + "\n" +
                              feed_address_of(channel_id_for(2)) + "\n";
    write_file(work.path / "rss" / "channels.txt", older);
    add_channels({2, 1, 0, 3, 1});
    ASSERT_EQ(read_file(work.path / "rss" / "channels.txt"),
              older + feed_address_of(channel_id_for(1)) + "\n" + feed_address_of(channel_id_for(3)) + "\n");

    const RunResult deduplicated = run_shell(deduplicate, work.path);
    ASSERT_EQ(deduplicated.status, 0) << deduplicated.err;
    std::vector<std::string> sorted;
    for (int n : {0, 1, 2, 3}) sorted.push_back(feed_address_of(channel_id_for(n)));
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(lines_of(read_file(work.path / "rss" / "channels.txt")), sorted);
}

// Under pellorin's own lock, sorting the list in place loses no line that a
// run appends meanwhile: each waits for the other.
TEST_F(Deduplication, TheDocumentedCommandLosesNoLineWhileRunsAppend) {
    // Each run its own channel, so that a single lost line shows.
    constexpr int runs = 48;
    std::set<std::string> expected;
    for (int n = 0; n < runs; ++n) expected.insert(feed_address_of(channel_id_for(n)));
    write_file(work.path / "rss" / "channels.txt", "");

    auto sorting = std::async(std::launch::async, [&] {
        return run_shell("for i in $(seq 40); do " + deduplicate + " || exit 1; done", work.path);
    });
    std::vector<std::future<RunResult>> appending;
    for (int i = 0; i < runs; ++i) {
        appending.push_back(std::async(std::launch::async, [&, i] {
            RunOptions options;
            options.working_folder = work.path;
            return run_program(pellorin_path, {site.url("/c/" + std::to_string(i))}, options);
        }));
    }
    for (auto& run : appending) {
        const RunResult result = run.get();
        EXPECT_EQ(result.status, 0) << result.err;
    }
    const RunResult sorted = sorting.get();
    EXPECT_EQ(sorted.status, 0) << sorted.err;

    const std::string contents = read_file(work.path / "rss" / "channels.txt");
    ASSERT_FALSE(contents.empty());
    EXPECT_EQ(contents.back(), '\n');
    auto lines = lines_of(contents);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, std::vector<std::string>(expected.begin(), expected.end())) << contents;

    ASSERT_EQ(run_shell(deduplicate, work.path).status, 0);
    EXPECT_EQ(lines_of(read_file(work.path / "rss" / "channels.txt")),
              std::vector<std::string>(expected.begin(), expected.end()));
}

// A holder of the folder's lock replaces the list (sed -i) while the
// documented sort and a run both wait for that lock: whichever goes first,
// no line is lost. Under the list's own lock, the sort would have held the
// replaced file while it wrote over the new one.
TEST_F(Deduplication, TheDocumentedCommandKeepsEveryLineWhenAHolderReplacesTheList) {
    const fs::path folder = work.path / "rss";
    write_file(folder / "channels.txt", feed_address_of(channel_id_for(5)) + "\n");
    const int holder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    auto sorting = std::async(std::launch::async, [&] { return run_shell(deduplicate, work.path); });
    EXPECT_NE(wait_until_in_call(sorting, work.path, SYS_flock, folder, "flock"), 0) << "the sort must wait";
    auto adding = std::async(std::launch::async, [&] {
        RunOptions options;
        options.working_folder = work.path;
        return run_program(pellorin_path, {site.url("/c/6")}, options);
    });
    EXPECT_NE(wait_until_in_call(adding, work.path, SYS_flock, folder), 0) << "the run must wait";
    const RunResult replaced =
        run_shell("sed -i '$a " + feed_address_of(channel_id_for(7)) + "' rss/channels.txt", work.path);
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    close(holder);
    const RunResult added = adding.get();
    EXPECT_EQ(added.status, 0) << added.err;
    const RunResult sorted = sorting.get();
    EXPECT_EQ(sorted.status, 0) << sorted.err;
    auto lines = lines_of(read_file(folder / "channels.txt"));
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected;
    for (int n : {5, 6, 7}) expected.push_back(feed_address_of(channel_id_for(n)));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

// The manual page's crontab lines, run as cron runs a job: from the home
// directory, with only HOME and the crontab's PATH, which names the user's
// ~/.local/bin (here the test's home) and not the build folder.
TEST_F(ChannelList, TheCrontabLinesAddEveryLinkFromTheHomeDirectory) {
    const std::string path_line = "PATH=/home/you/.local/bin:/usr/bin:/bin";
    const std::string job = "cd feeds && parallel --timeout 60 pellorin :::: links.txt";
    expect_documented(path_line + "\n0 6 * * * " + job, {"man/pellorin.1"});

    const fs::path home = work.path / "home";
    fs::create_directories(home / "feeds" / "rss");
    fs::create_directories(home / ".local" / "bin");
    fs::create_symlink(fs::absolute(pellorin_path), home / ".local" / "bin" / "pellorin");
    write_file(home / "feeds" / "links.txt", site.url("/c/4") + "\n" + site.url("/c/5") + "\n");
    RunOptions options;
    options.working_folder = home;
    options.time_limit_seconds = 120;
    options.environment = {"HOME=" + home.string(),
                           "PATH=" + home.string() + "/.local/bin" + path_line.substr(path_line.find(':'))};
    const RunResult result = run_program("/bin/sh", {"-c", job}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    auto lines = lines_of(read_file(home / "feeds" / "rss" / "channels.txt"));
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{feed_address_of(channel_id_for(4)), feed_address_of(channel_id_for(5))}));
}

// pellorin(1)'s way to bring a Google Takeout export, as written, on an
// export in its shape: a header, a title with a comma and one with a quote,
// CR LF line ends, a channel twice, an empty line at the end. Each channel's
// feed goes in once, and no request leaves a run: the test server is every
// host's proxy here, so that one would be seen.
TEST_F(ChannelList, TheSubscriptionsOfAnExportGoInWithoutADownload) {
    const std::string command =
        "sed -n 's/^\\(UC[A-Za-z0-9_-]\\{22\\}\\),.*/\\1/p' subscriptions.csv |\n"
        "    sed 's|^|https://www.youtube.com/feeds/videos.xml?channel_id=|' |\n"
        "    xargs -n 1 pellorin";
    expect_documented(command, {"man/pellorin.1"});
    std::string csv = "Channel Id,Channel Url,Channel Title\r\n";
    for (const auto& [n, title] : std::vector<std::pair<int, std::string>>{{0, "\"Cooking, with Friends\""},
                                                                           {1, "\"Say \"\"hi\"\"\""},
                                                                           {2, "Plain"},
                                                                           {0, "\"Cooking, with Friends\""}}) {
        csv += channel_id_for(n) + ",http://www.youtube.com/channel/" + channel_id_for(n) + "," + title + "\r\n";
    }
    write_file(work.path / "subscriptions.csv", csv + "\r\n");
    for (const std::string kind : {"", " --videos"}) {
        fs::remove(work.path / "rss" / "channels.txt");
        RunOptions options;
        options.working_folder = work.path;
        options.time_limit_seconds = 60;
        const std::string proxy = "http://127.0.0.1:" + std::to_string(site.port);
        options.environment = {"PATH=" + program_dir + ":/usr/local/bin:/usr/bin:/bin", "HOME=" + work.path.string(),
                               "http_proxy=" + proxy, "https_proxy=" + proxy, "all_proxy=" + proxy};
        const RunResult result = run_program("/bin/sh", {"-c", command + kind}, options);
        EXPECT_EQ(result.status, 0) << result.err;
        std::vector<std::string> expected;
        for (int n : {0, 1, 2}) {
            expected.push_back(kind.empty() ? feed_address_of(channel_id_for(n))
                                            : uploads_feed_of("UULF", channel_id_for(n)));
        }
        EXPECT_EQ(lines_of(read_file(work.path / "rss" / "channels.txt")), expected) << kind;
    }
    EXPECT_EQ(site.requests, 0);
}

// The README's list of channels without their shorts: each link's videos
// feed once, a channel linked twice among them.
TEST_F(ChannelList, TheVideosOfEveryChannelWithoutItsShorts) {
    const std::string command = "parallel --timeout 60 pellorin --videos :::: links.txt";
    expect_documented(command, {"README.md"});

    write_file(work.path / "links.txt",
               site.url("/c/0") + "\n" + site.url("/c/1") + "\n" + site.url("/c/0") + "\n" + site.url("/c/2") + "\n");
    const RunResult result = run_shell(command, work.path);
    EXPECT_EQ(result.status, 0) << result.err;
    auto lines = lines_of(read_file(work.path / "rss" / "channels.txt"));
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected;
    for (int n : {0, 1, 2}) expected.push_back(uploads_feed_of("UULF", channel_id_for(n)));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

struct ProxyCase {
    const char* name;
    std::string variable;  // set to the proxy's address
    std::string also;      // another NAME=value, or empty
    bool made_up_host;     // the link names a host that only the proxy knows
    bool through_the_proxy;
};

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
                         cases::case_name);

// A server that sends the headers and the start of a page, then nothing more
// until the test ends.
class StalledServer : public testing::TestWithParam<Program> {
protected:
    std::atomic<bool> released{false};
    ServerThread site;

    void SetUp() override {
        serve_stalled(site.server, "/p", released);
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

INSTANTIATE_TEST_SUITE_P(BothPrograms, StalledServer, testing::ValuesIn(both_programs), cases::case_name);

class KeyLog : public testing::TestWithParam<Program> {};

// libcurl writes the session secrets where SSLKEYLOGFILE says, as the
// manual pages warn, even for a handshake that then fails.
TEST_P(KeyLog, LibcurlWritesTheSessionKeysWhereSslKeyLogFileSays) {
    ScratchFolder keys;
    const std::unique_ptr<ServerThread> made = untrusted_https_server(keys.path);
    made->start();
    const fs::path key_log = keys.path / "session-keys.log";
    RunOptions options;
    options.working_folder = keys.path;
    options.environment = {"SSLKEYLOGFILE=" + key_log.string()};
    const RunResult result = run_program(*GetParam().path, {made->url("/p")}, options);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, curl_error(CURLE_PEER_FAILED_VERIFICATION));
    EXPECT_EQ(result.out, "");
    EXPECT_NE(read_file(key_log).find("_SECRET "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, KeyLog, testing::ValuesIn(both_programs), cases::case_name);

}  // namespace
