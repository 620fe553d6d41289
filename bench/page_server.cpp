// Serves the benchmark's pages on 127.0.0.1 until it is stopped:
//   /channel and /video   pages of PAGE_MIB MiB, and /named-video, a video
//                         page that names its video, of the same size
//   /body/N               a page for both programs of N MiB, for each N given
//   /endless              markup without markers that ends only after 1 GiB
// Prints the port it listens on as its first line of output.
#include "bench_pages.h"

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

// Not text/*: the server library would compress each answer for a client
// that asks, as the programs do, and the time would be the server's.
constexpr const char* page_type = "application/octet-stream";

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("how to use: page_server PAGE_MIB [BODY_MIB...]\n", stderr);
        return 1;
    }
    constexpr std::size_t mebibyte = 1 << 20;
    const auto page_length = static_cast<std::size_t>(std::atof(argv[1]) * mebibyte);
    std::map<std::string, std::string> pages;
    pages["/channel"] = bench_channel_page(page_length, "UCbenchbenchbenchbenchbe");
    pages["/video"] = bench_video_page(page_length, "A benchmark video | with a title of some length");
    pages["/named-video"] = bench_named_video_page(page_length, "aqz-KE-bpKQ", "UCbenchbenchbenchbenchbe",
                                                   "A benchmark video \\u0026 a title of some length");
    for (int i = 2; i < argc; ++i) {
        pages[std::string("/body/") + argv[i]] = bench_page_for_both(
            static_cast<std::size_t>(std::atof(argv[i]) * mebibyte), "UCbodybodybodybodybodybo", "A large body");
    }

    httplib::Server server;
    server.Get("/endless", [block = site_data(mebibyte)](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(page_type, [&block](std::size_t offset, httplib::DataSink& sink) {
            return offset < 1024 * mebibyte && sink.write(block.data(), block.size());
        });
    });
    for (const auto& entry : pages) {
        const std::string& page = entry.second;
        server.Get(entry.first, [&page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page, page_type);
        });
    }
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fputs("page_server: could not bind to 127.0.0.1\n", stderr);
        return 1;
    }
    std::printf("%d\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
