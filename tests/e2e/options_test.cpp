// --help, -h and --version, and every other argument that begins with '-':
// none of them is taken as a link, so no request leaves the program and no
// file is touched.
#include "support.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

using cases::PrintTo;

std::string unknown_option(const std::string& name, const std::string& option) {
    return name + ": unknown option: " + option + "; see " + name + " --help\n";
}

enum class Answer { help, version, unknown_option, alone, usage };

struct OptionCase {
    const char* name;
    std::vector<std::string> args;  // "LINK" stands for a link to the test server
    Answer answer;
    int expected_status;
};

// What --help must print: the synopsis (which man_test.sh holds against the
// manual page's), the exit statuses, and where the whole reference is, in
// lines that fit a terminal of 80 columns.
void expect_help(const std::string& name, const std::string& out) {
    const std::string kinds = name == "pellorin" ? "[--videos | --shorts | --live] " : "";
    const std::string synopsis =
        "Usage: " + name + " " + kinds + "LINK\n  or:  " + name + " -h | --help\n  or:  " + name + " --version\n\n";
    EXPECT_TRUE(out.starts_with(synopsis)) << out;
    const std::size_t statuses = out.find("\nExit status:\n  0    ");
    EXPECT_NE(statuses, std::string::npos) << out;
    EXPECT_NE(out.find("\n  1    ", statuses), std::string::npos) << out;
    EXPECT_NE(out.find("\n  255  ", statuses), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("\n\nSee " + name + "(1) for the whole reference: man " + name + "\n")) << out;
    for (const auto& line : lines_of(out)) EXPECT_LE(line.size(), 79u) << line;
}

// Runs the program at `path` with `args`, where "LINK" stands for a link to a
// test server that serves a channel page, in a folder with an empty rss/;
// expects the run to make no request and write no list.
RunResult run_expecting_no_request(const std::string& path, std::vector<std::string> args) {
    ServerThread site;
    site.server.Get(".*", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(channel_page("UCoptionsoptionsoptionso", 90000), "text/html");
    });
    site.start();
    ScratchFolder work;
    fs::create_directory(work.path / "rss");
    RunOptions options;
    options.working_folder = work.path;
    // Anything taken as a link, even "--help", becomes a request to the test
    // server, which is every link's proxy here.
    options.environment = {"all_proxy=http://127.0.0.1:" + std::to_string(site.port)};
    for (auto& arg : args) {
        if (arg == "LINK") arg = site.url("/c");
    }
    const RunResult result = run_program(path, args, options);
    EXPECT_EQ(site.requests, 0);
    EXPECT_FALSE(fs::exists(work.path / "rss" / "channels.txt"));
    return result;
}

class Options : public testing::TestWithParam<std::tuple<Program, OptionCase>> {};

TEST_P(Options, AnswerWithoutANetworkRequest) {
    const auto& [program, c] = GetParam();
    const std::string name = program.name;
    const RunResult result = run_expecting_no_request(*program.path, c.args);

    EXPECT_EQ(result.status, c.expected_status);
    const auto out = lines_of(result.out);
    switch (c.answer) {
        case Answer::help:
            EXPECT_EQ(result.err, "");
            expect_help(name, result.out);
            break;
        case Answer::version: {
            EXPECT_EQ(result.err, "");
            // The library in use, as the dynamic linker found it for this test too.
            const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
            ASSERT_NE(curl->ssl_version, nullptr);
            std::string tls = curl->ssl_version;  // such as OpenSSL/3.0.22
            tls[tls.find('/')] = ' ';
            EXPECT_EQ(out, (std::vector<std::string>{
                               name + " " PROJECT_VERSION,
                               "libcurl " + std::string(curl->version),
                               tls,
                               "Copyright (C) 2026 the pellorin and varnosk authors",
                               "License MIT: you may use, change and share it; there is NO WARRANTY.",
                           }));
            break;
        }
        case Answer::unknown_option:
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, unknown_option(name, c.args[0]));
            break;
        case Answer::alone:
            // The first of --help, -h and --version given is named.
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, name + ": " +
                                      *std::find_if(c.args.begin(), c.args.end(),
                                                    [](const std::string& a) { return a.starts_with('-'); }) +
                                      " takes no other argument; see " + name + " --help\n");
            break;
        case Answer::usage:
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, *program.usage);
            break;
    }
}

const OptionCase option_cases[] = {
    {"help", {"--help"}, Answer::help, 0},
    {"short_help", {"-h"}, Answer::help, 0},
    {"version", {"--version"}, Answer::version, 0},
    {"unknown_long_option", {"--verbose"}, Answer::unknown_option, 1},
    {"unknown_short_option", {"-V"}, Answer::unknown_option, 1},
    {"help_in_capitals", {"--HELP"}, Answer::unknown_option, 1},
    {"prefix_of_help", {"--he"}, Answer::unknown_option, 1},
    {"short_help_run_on", {"-hv"}, Answer::unknown_option, 1},
    {"prefix_of_version", {"--vers"}, Answer::unknown_option, 1},
    {"lone_dash", {"-"}, Answer::unknown_option, 1},
    {"help_with_a_link", {"--help", "LINK"}, Answer::alone, 1},
    {"version_with_a_link", {"--version", "LINK"}, Answer::alone, 1},
    {"link_with_version", {"LINK", "--version"}, Answer::alone, 1},
    {"two_options", {"--help", "--version"}, Answer::alone, 1},
    {"short_help_twice", {"-h", "-h"}, Answer::alone, 1},
    {"unknown_option_before_a_link", {"--verbose", "LINK"}, Answer::unknown_option, 1},
    // A single dash before a letter is an option too, not a link.
    {"unknown_short_option_before_a_link", {"-x", "LINK"}, Answer::unknown_option, 1},
    // "--" ends the options: what follows is a link, and it takes one.
    {"double_dash_alone", {"--"}, Answer::usage, 1},
    {"double_dash_then_two_links", {"--", "LINK", "LINK"}, Answer::usage, 1},
    {"no_argument", {}, Answer::usage, 1},
    {"two_links", {"LINK", "LINK"}, Answer::usage, 1},
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, Options,
                         testing::Combine(testing::ValuesIn(both_programs), testing::ValuesIn(option_cases)),
                         [](const testing::TestParamInfo<Options::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

struct WrongUse {
    const char* name;
    std::vector<std::string> args;  // "LINK" stands for a link to the test server
    std::string expected_err;
};

class PellorinKindOptions : public testing::TestWithParam<WrongUse> {};

// A kind of uploads is asked for by one option before the link. Every other
// way to give one is a wrong use that names the help, before any request.
TEST_P(PellorinKindOptions, AWrongUseNamesTheHelpWithoutARequest) {
    const WrongUse& c = GetParam();
    const RunResult result = run_expecting_no_request(pellorin_path, c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.expected_err);
}

const std::string one_kind =
    "pellorin: give at most one of --videos, --shorts and --live, before the link; see pellorin --help\n";

INSTANTIATE_TEST_SUITE_P(
    Pellorin, PellorinKindOptions,
    testing::Values(
        WrongUse{"two_kinds", {"--videos", "--shorts", "LINK"}, one_kind},
        WrongUse{"one_kind_twice", {"--live", "--live", "LINK"}, one_kind},
        WrongUse{"a_kind_after_the_link", {"LINK", "--videos"}, one_kind},
        WrongUse{"a_kind_alone", {"--shorts"}, "pellorin: --shorts takes one link; see pellorin --help\n"},
        WrongUse{"a_kind_and_two_links",
                 {"--live", "LINK", "LINK"},
                 "pellorin: --live takes one link; see pellorin --help\n"},
        WrongUse{"a_kind_and_the_help",
                 {"--videos", "--help"},
                 "pellorin: --help takes no other argument; see pellorin --help\n"},
        WrongUse{"a_kind_the_help_and_a_link",
                 {"--videos", "--help", "LINK"},
                 "pellorin: --help takes no other argument; see pellorin --help\n"},
        WrongUse{"a_kind_after_the_double_dash", {"--", "--videos", "LINK"}, pellorin_usage},
        WrongUse{"a_kind_and_an_unknown_option", {"--videos", "--all", "LINK"}, unknown_option("pellorin", "--all")},
        WrongUse{"a_kind_in_capitals", {"--Shorts", "LINK"}, unknown_option("pellorin", "--Shorts")},
        WrongUse{"a_kinds_prefix", {"--vid", "LINK"}, unknown_option("pellorin", "--vid")}),
    cases::case_name);

// The kinds are pellorin's: varnosk knows no such option.
TEST(OptionAnswers, VarnoskTakesNoKindOfUploads) {
    ServerThread site;
    site.start();
    const RunResult result = run_program(varnosk_path, {"--videos", site.url("/v")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, unknown_option("varnosk", "--videos"));
    EXPECT_EQ(site.requests, 0);
}

// A libcurl built without TLS names no TLS library: the version leaves that
// line out.
TEST(OptionAnswers, VersionOfALibcurlWithoutTls) {
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizers' allocator cannot be replaced by a preloaded one";
#endif
    for (const Program& program : both_programs) {
        RunOptions options;
        options.environment = {"LD_PRELOAD=" SETUP_FAILURE_SHIM, "SETUP_FAILURE=no_tls"};
        const RunResult result = run_program(*program.path, {"--version"}, options);
        EXPECT_EQ(result.status, 0) << program.name;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(lines_of(result.out), (std::vector<std::string>{
                                            std::string(program.name) + " " PROJECT_VERSION,
                                            "libcurl " + std::string(curl_version_info(CURLVERSION_NOW)->version),
                                            "Copyright (C) 2026 the pellorin and varnosk authors",
                                            "License MIT: you may use, change and share it; there is NO WARRANTY.",
                                        }));
    }
}

// A TLS library that libcurl names without a version (Schannel on Windows'
// builds) is named whole.
TEST(OptionAnswers, VersionOfATlsLibraryWithoutAVersion) {
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizers' allocator cannot be replaced by a preloaded one";
#endif
    RunOptions options;
    options.environment = {"LD_PRELOAD=" SETUP_FAILURE_SHIM, "SETUP_FAILURE=tls_without_slash"};
    const RunResult result = run_program(pellorin_path, {"--version"}, options);
    EXPECT_EQ(result.status, 0);
    const auto lines = lines_of(result.out);
    ASSERT_GE(lines.size(), 3u) << result.out;
    EXPECT_EQ(lines[2], "Schannel");
}

// Written a line at a time, as to a terminal, each line of --version that
// fails to go out is told.
TEST(OptionAnswers, AFailedWriteOfEachVersionLineIsTold) {
    if (!tracing_works()) GTEST_SKIP() << tracing_refused;
    ScratchFolder folder;
    const fs::path out = folder.path / "out";
    for (const int line : {1, 2, 3, 4}) {
        write_file(out, "");
        RunOptions options;
        options.stdout_file = out.string();
        tamper_with(options, "write", "error=EIO:when=" + std::to_string(line), out);
        options.wrapper.insert(options.wrapper.end(), {"/usr/bin/stdbuf", "-oL"});
#ifdef SANITIZED_BUILD
        // stdbuf preloads its library ahead of the sanitizers' runtime.
        for (std::string& setting : options.environment) {
            if (setting.starts_with("ASAN_OPTIONS=")) setting += ":verify_asan_link_order=0";
        }
#endif
        const RunResult result = run_program(pellorin_path, {"--version"}, options);
        EXPECT_EQ(result.status, 1) << "line " << line;
        EXPECT_EQ(result.err, "Error: could not write to standard output: " + std::string(std::strerror(EIO)) + "\n")
            << "line " << line;
        EXPECT_EQ(lines_of(read_file(out)).size(), static_cast<std::size_t>(line - 1)) << "line " << line;
    }
}

// An answer that cannot reach standard output, or whose close fails, is a
// failure, not a success that printed nothing.
TEST(OptionAnswers, AFullOrFailingOutputFails) {
    for (const Program& program : both_programs) {
        for (const char* option : {"--help", "-h", "--version"}) {
            for (const bool fail_the_close : {false, true}) {
                if (fail_the_close && !tracing_works()) continue;  // skipped below, once the rest has run
                RunOptions options;
                options.stdout_file = fail_the_close ? "/dev/null" : "/dev/full";
                if (fail_the_close) tamper_with(options, "close", "error=EIO", "/dev/null");
                const RunResult result = run_program(*program.path, {option}, options);
                EXPECT_EQ(result.status, 1) << program.name << " " << option;
                EXPECT_EQ(result.err, "Error: could not write to standard output: " +
                                          std::string(std::strerror(fail_the_close ? EIO : ENOSPC)) + "\n");
            }
        }
    }
    if (!tracing_works()) GTEST_SKIP() << tracing_refused << " (a failing close was not tried)";
}

}  // namespace
