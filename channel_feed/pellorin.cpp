// pellorin LINK: appends the feed address found in a channel page to
// ./rss/channels.txt.
#include "download.h"
#include "feed_address.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {
constexpr const char* list_file_path = "./rss/channels.txt";
constexpr std::size_t shortest_channel_page = 5000;
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("how to use: (this program) (link to the youtube channel)\n", stderr);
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

    char feed_address[feed_address_length + 1];
    std::memcpy(feed_address, page.bytes + *marker - feed_chars_before_marker, feed_address_length);
    feed_address[feed_address_length] = '\0';
    std::free(page.bytes);

    // The line is small enough for stdio's buffer, so fclose hands it to the
    // kernel in one write on a file opened for appending: runs in parallel
    // never interleave their lines.
    int write_error = 0;
    FILE* list_file = std::fopen(list_file_path, "a");
    if (list_file == nullptr) {
        write_error = errno;
    } else {
        if (std::fprintf(list_file, "%s\n", feed_address) < 0) {
            write_error = errno;
        }
        if (std::fclose(list_file) != 0 && write_error == 0) {
            write_error = errno;
        }
    }
    if (write_error != 0) {
        std::fprintf(stderr, "Error: could not write to %s: %s\n", list_file_path, std::strerror(write_error));
        return 1;
    }
    return 0;
}
