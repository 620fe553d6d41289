// varnosk LINK: prints the title found in a video page.
#include "download.h"
#include "video_title.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("how to use: ./quembry (the youtube video link(\n", stderr);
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

    // A title that never reached standard output must not end the run as a
    // success: a full disk, a closed standard output, or a pipe that nobody
    // reads when SIGPIPE is ignored (by default that signal ends the run, as
    // it does any filter in a pipeline).
    if (std::puts(title.data()) == EOF || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "Error: could not write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
