// How many bytes of each saved page the rules need before their answer can
// no longer change: for each page given, its size and, for each program,
// the shortest prefix after which every longer prefix gives the whole
// page's answer (the site's own pages told, the line or title found), in
// steps of 1 KiB. What the transfer could save by stopping there.
//
//   early_answer PAGE...
#include "feed_address.h"
#include "site_page.h"
#include "video_title.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// What pellorin makes of the page text: a stand-in's message, or the line.
std::string pellorin_answer(std::string_view text) {
    if (const char* told = stand_in_message("www.youtube.com", "/", 200, text)) return told;
    if (text.size() < 5000) return "short";
    const FeedId found = find_feed_id(text);
    return found.id.empty() ? "" : std::string(feed_line(found, Feed::channel).view());
}

std::string varnosk_answer(std::string_view text) {
    if (const char* told = stand_in_message("www.youtube.com", "/", 200, text)) return told;
    TitleField title;
    return find_video_title(text, title) ? std::string(title.data()) : "";
}

// The shortest prefix, in steps of `step`, after which every longer one gives
// the whole page's answer.
template <typename Answer>
std::size_t bytes_needed(const std::string& page, Answer answer, std::size_t step) {
    const std::string whole = answer(page);
    std::size_t needed = page.size();
    for (std::size_t length = page.size(); length >= step; length -= step) {
        if (answer(std::string_view(page.data(), length - step)) != whole) break;
        needed = length - step;
    }
    return needed;
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("| page | bytes | pellorin needs | share | varnosk needs | share |\n|---|---:|---:|---:|---:|---:|\n");
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        const std::string page = text.str();
        const std::size_t channel = bytes_needed(page, pellorin_answer, 1024);
        const std::size_t title = bytes_needed(page, varnosk_answer, 1024);
        std::string name = argv[i];
        name = name.substr(name.rfind('/', name.rfind('/') - 1) + 1);
        std::printf("| %s | %zu | %zu | %.2f | %zu | %.2f |\n", name.c_str(), page.size(), channel,
                    static_cast<double>(channel) / page.size(), title, static_cast<double>(title) / page.size());
    }
    return 0;
}
