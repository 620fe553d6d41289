// pellorin LINK: appends the feed address found in a channel page, or that of
// the channel that published a video, or a playlist's, to ./rss/channels.txt.
#include "channel_list.h"
#include "command_line.h"
#include "download.h"
#include "feed_address.h"
#include "messages.h"
#include "site_page.h"

#include <array>
#include <cstdlib>

namespace {
constexpr std::size_t shortest_channel_page = 5000;
constexpr const char* usage = "how to use: (this program) (link to the youtube channel)";
constexpr const char* not_a_channel = "That YouTube Channel does not exist";
constexpr const char* user_agent = "Mozilla/5.0 (compatible; pellorin/" PROGRAM_VERSION ")";
constexpr const char* help =
    "Usage: pellorin [--videos | --shorts | --live] LINK\n"
    "  or:  pellorin -h | --help\n"
    "  or:  pellorin --version\n"
    "\n"
    "Downloads the YouTube channel page at LINK and appends the channel's RSS\n"
    "feed address, as one line, to ./rss/channels.txt, unless the list holds\n"
    "it already. For a video's LINK it appends the feed of the channel that\n"
    "published the video; for a playlist's, the playlist's feed.\n"
    "\n"
    "  --videos   the feed of the channel's videos alone, without shorts and\n"
    "             live streams\n"
    "  --shorts   the feed of the channel's shorts alone\n"
    "  --live     the feed of the channel's live streams alone\n"
    "\n"
    "Exit status:\n"
    "  0    the address was appended, or the page holds none\n"
    "  1    wrong use, a channel that does not exist, or a list not written\n"
    "  255  the download failed, the page passed 64 MiB, or the site sent a page\n"
    "       of its own in place of it (consent, refusal, bot check)\n"
    "\n"
    "See pellorin(1) for the whole reference: man pellorin\n";

// The kinds of a channel's uploads, in the order of Feed after its whole
// feed, as options before the link.
constexpr auto kind_options = [] {
    std::array<std::string_view, static_cast<std::size_t>(Feed::live)> options{};
    for (std::size_t k = 0; k < options.size(); ++k) options[k] = feed_forms[k + 1].option;
    return options;
}();
}  // namespace

int main(int argc, char** argv) {
    const CommandLine command = read_command_line(argc, argv, {"pellorin", help, usage, kind_options});
    if (command.status >= 0) {
        return command.status;
    }
    const Feed asked = static_cast<Feed>(command.choice + 1);

    // A feed address given as the link names its feed: nothing to download.
    FeedId found = feed_named_by(command.link);
    ResponseBuffer page;
    if (found.id.empty()) {
        if (!download_page(command.link, site_terms, user_agent, &page)) {
            return 255;
        }
        const std::string_view text = page_text(page);
        if (text.size() < shortest_channel_page) {
            std::free(page.bytes);
            print_error("%s", not_a_channel);
            std::exit(1);
        }
        found = find_feed_id(text);
    }
    // Built before the page, which the id may lie in, is freed.
    const FeedLine line = found.id.empty() ? FeedLine{} : feed_line(found, asked);
    std::free(page.bytes);

    if (found.feed == Feed::playlist && asked != Feed::channel) {
        print_error("pellorin: %s applies to a channel, and the link is a playlist's; see pellorin --help",
                    feed_forms[static_cast<std::size_t>(asked)].option.data());
        return 1;
    }
    if (found.id.empty()) {
        return 0;
    }
    const ListOutcome added = add_to_list(line.view());
    if (added.error != 0) {
        report_list_failure(added);
        return 1;
    }
    return 0;
}
