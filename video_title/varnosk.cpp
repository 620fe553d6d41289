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

    // A title that never reached standard output (a full disk, a closed
    // pipe) must not end the run as a success.
    if (std::puts(title.data()) == EOF || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "Error: could not write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
