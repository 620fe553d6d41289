// pellorin LINK: appends the feed address found in a channel page to
// ./rss/channels.txt.
#include "download.h"
#include "feed_address.h"

#include <curl/curl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* list_file_path = "./rss/channels.txt";
constexpr std::size_t shortest_channel_page = 5000;
constexpr const char* usage = "how to use: (this program) (link to the youtube channel)\n";
constexpr const char* help =
    "Usage: pellorin LINK\n"
    "  or:  pellorin -h | --help\n"
    "  or:  pellorin --version\n"
    "\n"
    "Downloads the YouTube channel page at LINK and appends the channel's RSS\n"
    "feed address, as one line, to ./rss/channels.txt.\n"
    "\n"
    "Exit status:\n"
    "  0    the address was appended, or the page holds none\n"
    "  1    wrong use, a channel that does not exist, or a list not written\n"
    "  255  the download failed, or the page passed 64 MiB\n"
    "\n"
    "See pellorin(1) for the whole reference: man pellorin\n";
constexpr const char* notice =
    "Copyright (C) 2026 the pellorin and varnosk authors\n"
    "License MIT: you may use, change and share it; there is NO WARRANTY.\n";

// The status of a run that printed its answer to --help or --version:
// 0 once the answer reached standard output.
int finish_output(bool printed) {
    if (!printed || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "Error: could not write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

// Appends `line` to the list file, whole or not at all, and returns 0 or the
// errno of what failed. Many runs may append at once: under an exclusive lock
// each line goes in one write, and a write that fails part way is cut off
// again, back to the size seen under the lock, so that no later line is glued
// onto a broken one. Where the file system has no locks, the line is still
// one write on an appending descriptor, but nothing is cut off: without the
// lock that could cut another run's line.
int append_line(const char* line, std::size_t length) {
    // A write past a file-size limit (ulimit -f, LimitFSIZE=) raises SIGXFSZ,
    // whose default action would end the run before the cut-back. Ignored, it
    // only makes the write fail with EFBIG, which is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // Without O_NONBLOCK, opening a FIFO that nobody reads would wait forever;
    // with it, that open fails with ENXIO. Writes block again once it is open.
    const int list = open(list_file_path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (list < 0) {
        return errno;
    }
    int error = 0;
    const int flags = fcntl(list, F_GETFL);
    if (flags < 0 || fcntl(list, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        error = errno;
    }
    bool locked = false;
    if (error == 0) {
        locked = flock(list, LOCK_EX) == 0;
        if (!locked && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) {
            error = errno;
        }
    }
    struct stat before {};
    if (error == 0 && fstat(list, &before) != 0) {
        error = errno;
    }
    if (error == 0) {
        std::size_t written = 0;
        while (written < length) {
            // The whole line goes in one write. A short write means the file
            // can take no more: the next write fails at once and names the
            // reason, and the cut-back follows it straight away.
            const ssize_t n = write(list, line + written, length - written);
            if (n <= 0) {
                error = n < 0 ? errno : EIO;
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        if (error != 0 && written > 0 && locked && S_ISREG(before.st_mode)) {
            // Should this fail too, the run still reports the write's error.
            [[maybe_unused]] const int cut = ftruncate(list, before.st_size);
        }
    }
    if (close(list) != 0 && error == 0) {
        error = errno;
    }
    return error;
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
            return finish_output(std::printf("pellorin %s\nlibcurl %s (%s)\n%s", PROGRAM_VERSION, curl->version,
                                             curl->ssl_version != nullptr ? curl->ssl_version : "no TLS", notice) >= 0);
        }
        std::fprintf(stderr, "pellorin: unknown option: %s\n", argv[1]);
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

    const std::string_view page_text(page.bytes);
    if (page_text.size() < shortest_channel_page) {
        std::free(page.bytes);
        std::fputs("That YouTube Channel does not exist\n", stderr);
        std::exit(1);
    }

    const auto marker = find_feed_address(page_text);
    if (!marker) {
        std::free(page.bytes);
        return 0;
    }

    // The feed address and its newline.
    char line[feed_address_length + 1];
    std::memcpy(line, page.bytes + *marker - feed_chars_before_marker, feed_address_length);
    line[feed_address_length] = '\n';
    std::free(page.bytes);

    const int write_error = append_line(line, sizeof line);
    if (write_error != 0) {
        std::fprintf(stderr, "Error: could not write to %s: %s\n", list_file_path, std::strerror(write_error));
        return 1;
    }
    return 0;
}
