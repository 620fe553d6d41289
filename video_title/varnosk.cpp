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
    "       varnosk -h | --help | --version\n"
    "\n"
    "Downloads the YouTube video page at LINK and prints the video's title, as\n"
    "one line, on standard output.\n"
    "\n"
    "Exit status:\n"
    "  0    the title was printed, or the page holds none\n"
    "  1    wrong use, or the title could not be written\n"
    "  255  the download failed\n"
    "\n"
    "See varnosk(1) for the whole reference: man varnosk\n";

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
            return finish_output(std::printf("varnosk %s\n%s\n", PROGRAM_VERSION, curl_version()) >= 0);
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
