// varnosk LINK: prints the title found in a video page.
#include "command_line.h"
#include "download.h"
#include "site_page.h"
#include "video_title.h"

#include <cstdio>
#include <cstdlib>

namespace {
constexpr const char* usage = "how to use: ./quembry (the youtube video link(";
// PROGRAM_VERSION must expand to a string literal, since it is joined to its neighbours at compile
// time.
constexpr const char* user_agent = "Mozilla/5.0 (compatible; varnosk/" PROGRAM_VERSION ")";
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
    "  255  the download failed, the page passed 64 MiB, or the site sent a page\n"
    "       of its own in place of it (consent, refusal, bot check)\n"
    "\n"
    "See varnosk(1) for the whole reference: man varnosk\n";
}  // namespace

int main(int argc, char** argv) {
    const CommandLine command = read_command_line(argc, argv, {"varnosk", help, usage});
    // A negative status means there is a link to fetch; zero or more is already the exit status.
    if (command.status >= 0) {
        return command.status;
    }

    ResponseBuffer page;
    if (!download_page(command.link, site_terms, user_agent, &page)) {
        return 255;
    }

    TitleField title;
    const bool found = find_video_title(page_text(page), title);
    // The title array holds its own copy of the text, so the page can go before printing; nothing
    // below may read it.
    std::free(page.bytes);
    // On false the array may never have been written, as when the page names something other than
    // a video, so it must not be printed.
    if (!found) {
        return 0;
    }
    return finish_output(std::puts(title.data()) != EOF);
}
