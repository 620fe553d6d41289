// varnosk LINK: prints the title found in a video page.
#include "download.h"
#include "video_title.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {
constexpr const char* usage = "how to use: ./quembry (the youtube video link(\n";
constexpr const char* help =
    "Usage: varnosk LINK\n"
    "  or:  varnosk -h | --help\n"
    "  or:  varnosk --version\n"
    "\n"
    "Downloads the YouTube video page at LINK and prints the video's title, as\n"
    "one line, on standard output.\n"
    "\n"
    "Exit status:\n"
    "  0    the title was printed, or the page holds none\n"
    "  1    wrong use, or the title could not be written\n"
    "  255  the download failed, or the page passed 64 MiB\n"
    "\n"
    "See varnosk(1) for the whole reference: man varnosk\n";
constexpr const char* notice =
    "Copyright (C) 2026 the pellorin and varnosk authors\n"
    "License MIT: you may use, change and share it; there is NO WARRANTY.\n";

// The status of a run that printed its result: 0 once the result reached
// standard output. A title that never got there must not end the run as a
// success: a full disk, a closed standard output, or a pipe that nobody reads
// when SIGPIPE is ignored (by default that signal ends the run, as it does
// any filter in a pipeline).
int finish_output(bool printed) {
    if (!printed || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "Error: could not write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    // A link never begins with '-', so such an argument is an option.
    if (argc == 2 && argv[1][0] == '-') {
        const std::string_view option = argv[1];
        if (option == "--help" || option == "-h") {
            return finish_output(std::fputs(help, stdout) != EOF);
        }
        if (option == "--version") {
            const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
            return finish_output(std::printf("varnosk %s\nlibcurl %s (%s)\n%s", PROGRAM_VERSION, curl->version,
                                             curl->ssl_version != nullptr ? curl->ssl_version : "no TLS", notice) >= 0);
        }
        std::fprintf(stderr, "varnosk: unknown option: %s\n", argv[1]);
        std::fputs(usage, stderr);
        std::exit(1);
    }
    if (argc != 2) {
        std::fputs(usage, stderr);
        std::exit(1);
    }

    ResponseBuffer page;
    if (!download_page(argv[1], &page)) {
        std::free(page.bytes);
        return -1;
    }

    TitleField title;
    const bool found = find_video_title(page.bytes, title);
    std::free(page.bytes);
    if (!found) {
        return 0;
    }

    return finish_output(std::puts(title.data()) != EOF);
}
