// --help, -h and --version, and every other argument that begins with '-':
// none of them is taken as a link, so no request leaves the program and no
// file is touched.
#include "support.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class Answer { help, version, unknown_option, usage };

struct OptionCase {
    const char* name;
    std::vector<std::string> args;  // "LINK" stands for a link to the test server
    Answer answer;
    int expected_status;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class Options : public testing::TestWithParam<std::tuple<Program, OptionCase>> {};

TEST_P(Options, AnswerWithoutANetworkRequest) {
    const auto& [program, c] = GetParam();
    const std::string name = program.name;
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
    std::vector<std::string> args = c.args;
    for (auto& arg : args) {
        if (arg == "LINK") arg = site.url("/c");
    }
    const RunResult result = run_program(*program.path, args, options);

    EXPECT_EQ(result.status, c.expected_status);
    EXPECT_EQ(site.requests, 0);
    EXPECT_FALSE(fs::exists(work.path / "rss" / "channels.txt"));
    const auto out = lines_of(result.out);
    switch (c.answer) {
        case Answer::help:
            EXPECT_EQ(result.err, "");
            ASSERT_GE(out.size(), 6u) << result.out;
            EXPECT_EQ(out[0], "Usage: " + name + " LINK");
            for (const char* status : {"  0 ", "  1 ", "  255 "}) {
                EXPECT_NE(result.out.find("\n" + std::string(status)), std::string::npos) << "no line for " << status;
            }
            EXPECT_EQ(out.back(), "See " + name + "(1) for the whole reference: man " + name);
            for (const auto& line : out) EXPECT_LE(line.size(), 79u) << line;
            break;
        case Answer::version: {
            EXPECT_EQ(result.err, "");
            // The library in use, as the dynamic linker found it for this test too.
            const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
            ASSERT_NE(curl->ssl_version, nullptr);
            EXPECT_EQ(out, (std::vector<std::string>{
                               name + " " PROJECT_VERSION,
                               "libcurl " + std::string(curl->version) + " (" + curl->ssl_version + ")",
                               "Copyright (C) 2026 the pellorin and varnosk authors",
                               "License MIT: you may use, change and share it; there is NO WARRANTY.",
                           }));
            break;
        }
        case Answer::unknown_option:
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, name + ": unknown option: " + c.args[0] + "\n" + program.usage);
            break;
        case Answer::usage:
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, program.usage);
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
    {"double_dash", {"--"}, Answer::unknown_option, 1},
    {"help_with_a_link", {"--help", "LINK"}, Answer::usage, 1},
    {"link_with_version", {"LINK", "--version"}, Answer::usage, 1},
    {"two_options", {"--help", "--version"}, Answer::usage, 1},
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, Options,
                         testing::Combine(testing::ValuesIn(both_programs), testing::ValuesIn(option_cases)),
                         [](const testing::TestParamInfo<Options::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// -h is --help by another name, and an answer that cannot reach standard
// output is a failure, not a success that printed nothing.
TEST(OptionAnswers, ShortHelpIsTheLongOneAndAFullOutputFails) {
    for (const Program& program : both_programs) {
        EXPECT_EQ(run_program(*program.path, {"-h"}).out, run_program(*program.path, {"--help"}).out) << program.name;
        for (const char* option : {"--help", "-h", "--version"}) {
            RunOptions options;
            options.stdout_file = "/dev/full";
            const RunResult result = run_program(*program.path, {option}, options);
            EXPECT_EQ(result.status, 1) << program.name << " " << option;
            EXPECT_EQ(result.err,
                      "Error: could not write to standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
        }
    }
}

}  // namespace
