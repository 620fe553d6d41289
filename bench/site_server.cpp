// Serves pages saved from the site as its front end would, on 127.0.0.1,
// over a link of a given bandwidth and round-trip time, until it is stopped:
//
//   site_server MBIT_PER_S RTT_MS LOG FILE...
//
// GET /N answers with the Nth FILE (from 0): brotli-compressed when the
// request's Accept-Encoding offers br and this build has brotli, else
// gzip-compressed when it offers gzip, else plain. Each answer first waits
// two round trips, those of a new connection's set-up and of the request,
// and then sends its body at the bandwidth. LOG gains a line for each
// answer: the path, the encoding and the body's bytes. The first lines of
// output are the port, then each file's sizes: its number, plain, gzip and
// brotli bytes (0 without brotli).
#include "gzipped.h"

#include <httplib.h>
#ifdef WITH_BROTLI
#include <brotli/encode.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string brotli_compressed(const std::string& text) {
#ifdef WITH_BROTLI
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
    std::string out(size, '\0');
    // Quality 5, about what a front end spends on a page made for one visit.
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                          reinterpret_cast<const uint8_t*>(text.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
#else
    (void)text;
    return "";
#endif
}

struct Page {
    std::string plain, gzip, brotli;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("how to use: site_server MBIT_PER_S RTT_MS LOG FILE...\n", stderr);
        return 1;
    }
    const double bytes_per_second = std::atof(argv[1]) * 1e6 / 8;
    const auto round_trip = std::chrono::microseconds(static_cast<long>(std::atof(argv[2]) * 1000));
    std::ofstream log(argv[3], std::ios::app);
    std::mutex log_lock;
    std::vector<Page> pages;
    for (int i = 4; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        pages.push_back({text.str(), gzipped(text.str()), brotli_compressed(text.str())});
    }

    httplib::Server server;
    // Pieces of about a millisecond's worth, so that the pace holds smoothly.
    const std::size_t piece = std::max<std::size_t>(1460, static_cast<std::size_t>(bytes_per_second / 1000));
    server.Get(R"(/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
        const std::size_t n = std::stoul(request.matches[1]);
        if (n >= pages.size()) {
            response.status = 404;
            return;
        }
        const std::string offered = request.get_header_value("Accept-Encoding");
        const Page& page = pages[n];
        const bool brotli = !page.brotli.empty() && offered.find("br") != std::string::npos;
        const bool gzip = !brotli && offered.find("gzip") != std::string::npos;
        const std::string* body = brotli ? &page.brotli : gzip ? &page.gzip : &page.plain;
        const char* encoding = brotli ? "br" : gzip ? "gzip" : "identity";
        {
            std::lock_guard<std::mutex> hold(log_lock);
            log << request.path << ' ' << encoding << ' ' << body->size() << std::endl;
        }
        if (brotli || gzip) response.set_header("Content-Encoding", encoding);
        std::this_thread::sleep_for(2 * round_trip);
        const auto start = std::chrono::steady_clock::now();
        // Not text/*: the server library would compress it once more.
        response.set_content_provider(
            body->size(), "application/octet-stream",
            [body, piece, start, bytes_per_second](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                const std::size_t n = std::min(piece, length);
                std::this_thread::sleep_until(start + std::chrono::duration<double>((offset + n) / bytes_per_second));
                return sink.write(body->data() + offset, n);
            });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fputs("site_server: could not bind to 127.0.0.1\n", stderr);
        return 1;
    }
    std::printf("%d\n", port);
    for (std::size_t n = 0; n < pages.size(); ++n) {
        std::printf("%zu %zu %zu %zu\n", n, pages[n].plain.size(), pages[n].gzip.size(), pages[n].brotli.size());
    }
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
