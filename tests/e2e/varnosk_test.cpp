#include "support.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

using cases::PrintTo;

class Varnosk : public testing::Test {
protected:
    ServerThread site;

    void serve(const std::string& path, int status, std::string body) {
        site.server.Get(path, [status, body = std::move(body)](const httplib::Request&, httplib::Response& r) {
            r.status = status;
            if (status == 301) r.set_header("Location", "/v");
            r.set_content(body, "text/html");
        });
    }
};

TEST_F(Varnosk, PrintsTheTitleOfAServedPage) {
    serve_in_pieces(site.server, "/v", filler_page(300000, title_data("Caf\xC3\xA9 \\u0026 Bar | live"), 150000), 1000);
    serve("/gone", 404, video_page("Shown from a 404 body"));
    serve("/short", 200, filler_page(60000, title_data("Before the start"), 100));
    serve("/none", 200, filler_page(200000));
    // The page text ends at its first NUL, so a title after one is never seen.
    std::string behind_a_nul = video_page("Behind a NUL");
    behind_a_nul[65000] = '\0';
    serve("/nul", 200, behind_a_nul);
    // What the site answers for a short link or plain http: a redirect, to /v.
    serve("/moved", 301, "<html><body>Moved</body></html>");
    site.start();
    struct Expectation {
        std::string path;
        std::string out;
    };
    for (const auto& [path, out] : std::vector<Expectation>{{"/v", "Caf\xC3\xA9 \\u0026 Bar | live\n"},
                                                            {"/gone", "Shown from a 404 body\n"},
                                                            {"/short", ""},
                                                            {"/none", ""},
                                                            {"/nul", ""},
                                                            {"/moved", "Caf\xC3\xA9 \\u0026 Bar | live\n"}}) {
        const RunResult result = run_program(varnosk_path, {site.url(path)});
        EXPECT_EQ(result.status, 0) << path;
        EXPECT_EQ(result.out, out) << path;
        EXPECT_EQ(result.err, "") << path;
    }
}

struct OutputFault {
    const char* name;
    void (*arrange)(RunOptions& options);
    int expected_status;
    int error;  // 0: no message
};

// Line-buffered (stdbuf -oL, or a terminal), glibc drops the line after the
// failed write, and a later flush has nothing left to fail on.
void line_buffered_full_disk(RunOptions& o) {
    o.stdout_file = "/dev/full";
    o.wrapper = {"/usr/bin/stdbuf", "-oL"};
#ifdef SANITIZED_BUILD
    // stdbuf preloads its library ahead of the sanitizers' runtime.
    o.environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
}

class VarnoskOutputFaults : public Varnosk, public testing::WithParamInterface<OutputFault> {};

// A pipe that nobody reads ends the run by SIGPIPE, as with any filter; the
// message and status 1 come when the signal is ignored or the title cannot be
// written at all.
TEST_P(VarnoskOutputFaults, ATitleThatCannotBeWrittenIsNeverASuccess) {
    const OutputFault& c = GetParam();
    serve("/v", 200, video_page("A title"));
    site.start();
    RunOptions options;
    c.arrange(options);
    if (!options.wrapper.empty() && options.wrapper[0] == "/usr/bin/strace" && !tracing_works())
        GTEST_SKIP() << tracing_refused;
    const RunResult result = run_program(varnosk_path, {site.url("/v")}, options);
    EXPECT_EQ(result.status, c.expected_status);
    EXPECT_EQ(
        result.err,
        c.error == 0 ? "" : std::string("Error: could not write to standard output: ") + std::strerror(c.error) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, VarnoskOutputFaults,
    testing::Values(OutputFault{"full_disk", [](RunOptions& o) { o.stdout_file = "/dev/full"; }, 1, ENOSPC},
                    OutputFault{"closed_output", [](RunOptions& o) { o.close_stdout = true; }, 1, EBADF},
                    OutputFault{"line_buffered_full_disk", line_buffered_full_disk, 1, ENOSPC},
                    // The close of standard output can be the first to report an error.
                    OutputFault{"close_fails",
                                [](RunOptions& o) {
                                    o.stdout_file = "/dev/null";
                                    tamper_with(o, "close", "error=EIO", "/dev/null");
                                },
                                1, EIO},
                    OutputFault{"pipe_nobody_reads", [](RunOptions& o) { o.stdout_unread = true; }, 128 + SIGPIPE, 0},
                    OutputFault{"pipe_nobody_reads_with_sigpipe_ignored",
                                [](RunOptions& o) {
                                    o.stdout_unread = true;
                                    o.ignore_sigpipe = true;
                                },
                                1, EPIPE}),
    cases::case_name);

// Like any filter writing to a file, varnosk ends by SIGXFSZ when the title
// would take the file past its size limit; with the signal ignored, the
// write fails and is reported.
TEST_F(Varnosk, AnOutputFileAtItsSizeLimitEndsTheRunLikeAnyFilter) {
    serve("/v", 200, video_page("A title"));
    site.start();
    ScratchFolder work;
    const std::string output = (work.path / "title.txt").string();
    for (const auto& [file_size_signal, status, err] :
         {std::tuple{FileSizeSignal::default_action, 128 + SIGXFSZ, std::string()},
          std::tuple{FileSizeSignal::ignored, 1,
                     std::string("Error: could not write to standard output: ") + std::strerror(EFBIG) + "\n"}}) {
        write_file(output, "");
        RunOptions options;
        options.stdout_file = output;
        options.file_size_limit = 0;
        options.file_size_signal = file_size_signal;
        const RunResult result = run_program(varnosk_path, {site.url("/v")}, options);
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(read_file(output), "");
    }
}

}  // namespace
