#include "support.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string usage = "how to use: ./quembry (the youtube video link(\n";

class Varnosk : public testing::Test {
protected:
    ServerThread site;

    void serve(const std::string& path, int status, std::string body) {
        site.server.Get(path, [status, body = std::move(body)](const httplib::Request&, httplib::Response& r) {
            r.status = status;
            r.set_content(body, "text/html");
        });
    }
};

TEST_F(Varnosk, WrongArgumentCountShowsUsageAndMakesNoRequest) {
    serve("/v", 200, video_page("A title"));
    site.start();
    for (const auto& args : {std::vector<std::string>{}, {site.url("/v"), site.url("/v")}}) {
        const RunResult result = run_program(varnosk_path, args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, usage);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(site.requests, 0);
}

TEST_F(Varnosk, PrintsTheTitleOfAServedPage) {
    serve_in_pieces(site.server, "/v", filler_page(300000, title_data("Caf\xC3\xA9 \\u0026 Bar | live"), 150000), 1000);
    serve("/gone", 404, video_page("Shown from a 404 body"));
    serve("/short", 200, filler_page(60000, title_data("Before the start"), 100));
    serve("/none", 200, filler_page(200000));
    site.start();
    struct Expectation {
        std::string path;
        std::string out;
    };
    for (const auto& [path, out] : std::vector<Expectation>{{"/v", "Caf\xC3\xA9 \\u0026 Bar | live\n"},
                                                            {"/gone", "Shown from a 404 body\n"},
                                                            {"/short", ""},
                                                            {"/none", ""}}) {
        const RunResult result = run_program(varnosk_path, {site.url(path)});
        EXPECT_EQ(result.status, 0) << path;
        EXPECT_EQ(result.out, out) << path;
        EXPECT_EQ(result.err, "") << path;
    }
}

TEST_F(Varnosk, DownloadFailureEndsWithCurlsText) {
    const RunResult result = run_program(varnosk_path, {"http://127.0.0.1:" + std::to_string(closed_port()) + "/v"});
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, curl_error(CURLE_COULDNT_CONNECT));
    EXPECT_EQ(result.out, "");
}

TEST_F(Varnosk, ATitleThatCannotBeWrittenIsReported) {
    serve("/v", 200, video_page("A title"));
    site.start();
    RunOptions options;
    options.stdout_file = "/dev/full";
    const RunResult result = run_program(varnosk_path, {site.url("/v")}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, std::string("Error: could not write to standard output: ") + std::strerror(ENOSPC) + "\n");
}

}  // namespace
