// The links people paste are redirects (the Share button's youtu.be/ID and
// youtube.com/@name, http:// links, links without www): both programs follow
// them to the page. A page that the site puts in place of the one asked for
// (its cookie consent page, its refusal of an address) is reported, not read.
// The hosts of the site are reached through a proxy on 127.0.0.1 that
// answers for every host, as the proxy variables let a link name any host.
#include "support.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

using cases::PrintTo;

const std::string page_channel = "UCpointedtopointedtopoin";
const std::string page_title = "The page the link points to";
const std::string line_before_the_run = feed_address_of("UCearlierearlierearlier0") + "\n";

// A page that both programs read: a title where the fixed-offset rule
// looks, and a feed address near its end.
std::string page_for_both(const std::string& channel_id, const std::string& title) {
    return filler_page(90000, title_data(title), 70000)
        .replace(85000, feed_link(channel_id).size(), feed_link(channel_id));
}

// The body of every redirect here: read as the page, it would give a line
// and a title of its own.
const std::string redirect_body = page_for_both("UCredirectbodyredirectbo", "Read from the redirect's body");

void redirect(httplib::Response& r, int status, const std::string& to) {
    r.status = status;
    r.set_header("Location", to);
    r.set_content(redirect_body, "text/html");
}

// What one program gives: its status, what it said, and what the list holds
// afterwards (the list held `line_before_the_run` before).
struct Outcome {
    int status;
    std::string out;
    std::string err;
    std::string list;
};

Outcome run_in_folder(const Program& program, const std::string& link, const std::vector<std::string>& environment) {
    ScratchFolder work;
    fs::create_directory(work.path / "rss");
    write_file(work.path / "rss" / "channels.txt", line_before_the_run);
    RunOptions options;
    options.working_folder = work.path;
    options.environment = environment;
    const RunResult result = run_program(*program.path, {link}, options);
    return {result.status, result.out, result.err, read_file(work.path / "rss" / "channels.txt")};
}

bool is_pellorin(const Program& program) { return program.path == &pellorin_path; }

// What reading the page the links point to gives.
void expect_the_page(const Outcome& got, const Program& program, const std::string& link) {
    EXPECT_EQ(got.status, 0) << program.name << " " << link << "\n" << got.err;
    EXPECT_EQ(got.err, "") << program.name << " " << link;
    EXPECT_EQ(got.out, is_pellorin(program) ? "" : page_title + "\n") << program.name << " " << link;
    EXPECT_EQ(got.list, line_before_the_run + (is_pellorin(program) ? feed_address_of(page_channel) + "\n" : ""))
        << program.name << " " << link;
}

// A failed download: its message, status 255, nothing printed or written.
void expect_failure(const Outcome& got, const Program& program, const std::string& message, const std::string& link) {
    EXPECT_EQ(got.status, 255) << program.name << " " << link;
    EXPECT_EQ(got.err, message) << program.name << " " << link;
    EXPECT_EQ(got.out, "") << program.name << " " << link;
    EXPECT_EQ(got.list, line_before_the_run) << program.name << " " << link;
}

class Redirects : public testing::Test {
protected:
    ServerThread site;

    void SetUp() override {
        const std::string page = page_for_both(page_channel, page_title);
        site.server.Get("/page",
                        [page](const httplib::Request&, httplib::Response& r) { r.set_content(page, "text/html"); });
        // /hop/N is N redirects away from the page.
        site.server.Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& r) {
            const int hops = std::stoi(request.matches[1]);
            redirect(r, 302, hops == 1 ? "/page" : "/hop/" + std::to_string(hops - 1));
        });
    }
};

TEST_F(Redirects, EachKindOfRedirectLeadsToThePageAndItsBodyIsNotRead) {
    for (const int status : {301, 302, 303, 307, 308}) {
        site.server.Get("/moved/" + std::to_string(status),
                        [status](const httplib::Request&, httplib::Response& r) { redirect(r, status, "/page"); });
    }
    site.start();
    for (const Program& program : both_programs) {
        for (const int status : {301, 302, 303, 307, 308}) {
            const int before = site.requests;
            const std::string link = site.url("/moved/" + std::to_string(status));
            expect_the_page(run_in_folder(program, link, {}), program, link);
            EXPECT_EQ(site.requests - before, 2) << link;
        }
    }
}

TEST_F(Redirects, FiveInARowAreFollowedAndASixthIsAFailedDownload) {
    site.start();
    for (const Program& program : both_programs) {
        expect_the_page(run_in_folder(program, site.url("/hop/5"), {}), program, site.url("/hop/5"));
        expect_failure(run_in_folder(program, site.url("/hop/6"), {}), program, curl_error(CURLE_TOO_MANY_REDIRECTS),
                       site.url("/hop/6"));
    }
}

// A page must not send a run to a local file, or to any scheme but http
// and https.
TEST_F(Redirects, ARedirectToAnotherSchemeIsAFailedDownload) {
    ScratchFolder local;
    write_file(local.path / "page.html", page_for_both(page_channel, page_title));
    const std::string file_link = "file://" + (local.path / "page.html").string();
    site.server.Get("/to-file", [&](const httplib::Request&, httplib::Response& r) { redirect(r, 302, file_link); });
    site.server.Get("/to-ftp", [&](const httplib::Request&, httplib::Response& r) {
        redirect(r, 302, "ftp://127.0.0.1:" + std::to_string(closed_port()) + "/page.html");
    });
    site.start();
    for (const Program& program : both_programs) {
        // The file itself is a good page, given as a link.
        expect_the_page(run_in_folder(program, file_link, {}), program, file_link);
        for (const char* path : {"/to-file", "/to-ftp"}) {
            expect_failure(run_in_folder(program, site.url(path), {}), program, curl_error(CURLE_UNSUPPORTED_PROTOCOL),
                           site.url(path));
        }
    }
}

// A redirect to https is followed like one to http, and the certificate
// of the server it leads to is checked: an untrusted one ends the run.
TEST_F(Redirects, ARedirectToHttpsIsFollowedAndItsCertificateChecked) {
    ScratchFolder keys;
    const std::unique_ptr<ServerThread> secure = untrusted_https_server(keys.path);
    secure->server.Get("/page", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(page_for_both(page_channel, page_title), "text/html");
    });
    secure->start();
    site.server.Get("/to-https",
                    [&](const httplib::Request&, httplib::Response& r) { redirect(r, 301, secure->url("/page")); });
    site.start();
    for (const Program& program : both_programs) {
        expect_failure(run_in_folder(program, site.url("/to-https"), {}), program,
                       curl_error(CURLE_PEER_FAILED_VERIFICATION), site.url("/to-https"));
    }
    EXPECT_EQ(site.requests, 2);
    EXPECT_EQ(secure->requests, 0) << "no request may pass an unverified handshake";
}

const std::string consent_message = "Error: the site answered with its cookie consent page, not the page asked for\n";
const std::string refusal_message =
    "Error: the site refuses requests from this address for now (too many requests); try again later\n";

// Where the site's links below lead: its stand-in pages, spelt as servers
// may spell them, and pages that only look like them.
const std::map<std::string, std::string> stand_in_redirects = {
    {"/@consent", "http://consent.youtube.com/m?continue=http%3A%2F%2Fwww.youtube.com%2F%40consent"},
    {"/@consent-dot", "http://consent.youtube.com./m"},
    {"/@sorry", "http://www.google.com/sorry/index?continue=http://www.youtube.com/%40sorry"},
    {"/@sorry-dot", "http://www.google.com./sorry/index"},
    {"/@sorry-google", "http://google.com/sorry/index"},
    {"/@sorry-ipv4", "http://ipv4.google.com/sorry/index"},
    {"/@sorry-ipv6", "http://ipv6.google.com/sorry/index"},
    {"/@sorry-alone", "http://www.google.com/sorry"},
    {"/@sorry-encoded", "http://www.google.com/%73orry/index"},
    {"/@sorryish", "http://www.google.com/sorryish"},
    {"/@search", "http://www.google.com/search?q=sorry"},
};

// Answers as the site's hosts do, for any link's host, and keeps the host,
// the target, the Cookie header and the User-Agent of each request.
struct SiteProxy {
    struct Request {
        std::string host;
        std::string target;
        std::string cookie;
        std::string agent = "";
    };
    ServerThread proxy;
    std::mutex lock;
    std::vector<Request> seen;

    SiteProxy() {
        proxy.server.Get(".*", [this](const httplib::Request& request, httplib::Response& r) {
            const std::string host = request.get_header_value("Host");
            {
                std::lock_guard<std::mutex> hold(lock);
                seen.push_back(
                    {host, request.target, request.get_header_value("Cookie"), request.get_header_value("User-Agent")});
            }
            // The target is the whole link, as a proxy is asked for it.
            const std::string path =
                request.target.substr(request.target.find('/', std::string_view("http://").size()));
            answer(host, path.substr(0, path.find('?')), r);
        });
        proxy.start();
    }

    static void answer(const std::string& host, const std::string& path, httplib::Response& r) {
        const std::string page = page_for_both(page_channel, page_title);
        if (host == "www.youtube.com" && stand_in_redirects.contains(path)) {
            redirect(r, 302, stand_in_redirects.at(path));
        } else if (host == "www.youtube.com" && path == "/away") {
            redirect(r, 302, "http://example.com/landing");
        } else if (host == "www.youtube.com" && path == "/sets-a-cookie") {
            r.set_header("Set-Cookie", "VISITOR=abc; Domain=.youtube.com; Path=/");
            redirect(r, 302, "/page");
        } else if (host == "youtu.be") {
            redirect(r, 301, "http://www.youtube.com/page");
        } else {
            // The site's stand-in pages are long and hold addresses and
            // titles of their own, as every other page here does.
            r.set_content(page, "text/html");
        }
    }

    std::vector<std::string> environment() const {
        return {"http_proxy=http://127.0.0.1:" + std::to_string(proxy.port)};
    }

    std::vector<Request> taken() {
        std::lock_guard<std::mutex> hold(lock);
        auto all = std::move(seen);
        seen.clear();
        return all;
    }
};

TEST(StandInPages, TheConsentPageAndARefusalAreReportedAndNotRead) {
    SiteProxy site;
    ServerThread busy;
    busy.server.Get("/c", [](const httplib::Request&, httplib::Response& r) {
        r.status = 429;
        r.set_content(page_for_both(page_channel, page_title), "text/html");
    });
    busy.start();
    struct Case {
        std::string link;
        std::string message;
        std::vector<std::string> environment;
    };
    std::vector<Case> cases = {{busy.url("/c"), refusal_message, {}}};
    for (const char* consent : {"/@consent", "/@consent-dot"}) {
        cases.push_back({std::string("http://www.youtube.com") + consent, consent_message, site.environment()});
    }
    for (const char* refusal : {"/@sorry", "/@sorry-dot", "/@sorry-google", "/@sorry-ipv4", "/@sorry-ipv6",
                                "/@sorry-alone", "/@sorry-encoded"}) {
        cases.push_back({std::string("http://www.youtube.com") + refusal, refusal_message, site.environment()});
    }
    for (const Program& program : both_programs) {
        for (const auto& [link, message, environment] : cases) {
            expect_failure(run_in_folder(program, link, environment), program, message, link);
        }
        // Other pages of the same hosts are pages.
        for (const char* page : {"/@search", "/@sorryish"}) {
            const std::string link = std::string("http://www.youtube.com") + page;
            expect_the_page(run_in_folder(program, link, site.environment()), program, link);
        }
    }
}

// The cookies of a Cookie header, in any order.
std::set<std::string> cookies_of(const std::string& header) {
    std::set<std::string> cookies;
    for (std::size_t at = 0; at < header.size();) {
        const std::size_t end = std::min(header.find("; ", at), header.size());
        cookies.insert(header.substr(at, end - at));
        at = end + 2;
    }
    return cookies;
}

// The consent cookie goes to the site's hosts alone, whatever host a redirect
// leads to; a cookie the site sets lives for the one run.
TEST(ConsentCookie, GoesToTheSitesHostsAloneAndLivesForOneRun) {
    SiteProxy site;
    const Program& program = both_programs[0];
    struct Case {
        std::string link;
        std::vector<SiteProxy::Request> requests;
    };
    const std::vector<Case> cases = {
        {"http://www.youtube.com/page", {{"www.youtube.com", "http://www.youtube.com/page", "SOCS=CAI"}}},
        {"http://youtube.com/page", {{"youtube.com", "http://youtube.com/page", "SOCS=CAI"}}},
        {"http://example.com/page", {{"example.com", "http://example.com/page", ""}}},
        {"http://notyoutube.com/page", {{"notyoutube.com", "http://notyoutube.com/page", ""}}},
        {"http://youtu.be/aqz-KE-bpKQ?si=x",
         {{"youtu.be", "http://youtu.be/aqz-KE-bpKQ?si=x", ""},
          {"www.youtube.com", "http://www.youtube.com/page", "SOCS=CAI"}}},
        {"http://www.youtube.com/away",
         {{"www.youtube.com", "http://www.youtube.com/away", "SOCS=CAI"},
          {"example.com", "http://example.com/landing", ""}}},
        {"http://www.youtube.com/sets-a-cookie",
         {{"www.youtube.com", "http://www.youtube.com/sets-a-cookie", "SOCS=CAI"},
          {"www.youtube.com", "http://www.youtube.com/page", "VISITOR=abc; SOCS=CAI"}}},
        // The next run starts without it.
        {"http://www.youtube.com/page", {{"www.youtube.com", "http://www.youtube.com/page", "SOCS=CAI"}}},
    };
    for (const auto& [link, requests] : cases) {
        const Outcome got = run_in_folder(program, link, site.environment());
        EXPECT_EQ(got.status, 0) << link << "\n" << got.err;
        const auto seen = site.taken();
        ASSERT_EQ(seen.size(), requests.size()) << link;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].host, requests[i].host) << link;
            EXPECT_EQ(seen[i].target, requests[i].target) << link;
            EXPECT_EQ(cookies_of(seen[i].cookie), cookies_of(requests[i].cookie)) << link << " request " << i;
            EXPECT_EQ(seen[i].agent, "Mozilla/5.0 (compatible; pellorin/" PROJECT_VERSION ")") << link;
        }
    }
}

// Each request names the program and its version, redirects included, as
// feed readers and crawlers name themselves.
TEST(UserAgent, EachRequestNamesTheProgram) {
    SiteProxy site;
    for (const Program& program : both_programs) {
        const Outcome got = run_in_folder(program, "http://youtu.be/aqz-KE-bpKQ?si=x", site.environment());
        EXPECT_EQ(got.status, 0) << got.err;
        const auto seen = site.taken();
        ASSERT_EQ(seen.size(), 2u) << program.name;
        for (const auto& request : seen) {
            EXPECT_EQ(request.agent, std::string("Mozilla/5.0 (compatible; ") + program.name + "/" PROJECT_VERSION ")")
                << request.target;
        }
    }
}

}  // namespace
