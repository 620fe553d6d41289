// Pages for the benchmarks, shaped like the site's: embedded data full of the
// characters that the searches stop at, with the markers where real pages
// hold them.
#pragma once

#include "pages.h"

#include <cstddef>
#include <string>

// `length` characters of video-list data without a feed or title marker.
inline std::string site_data(std::size_t length) {
    static const std::string item =
        "{\"videoRenderer\":{\"videoId\":\"dQw4w9WgXcQ\",\"thumbnail\":{\"thumbnails\":[{\"url\":"
        "\"https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg\",\"width\":168,\"height\":94}]},"
        "\"title\":{\"runs\":[{\"text\":\"A video from the feed of its channel\"}]},\"shortViewCountText\":"
        "{\"simpleText\":\"1.2M views\"},\"navigationEndpoint\":{\"commandMetadata\":{\"webCommandMetadata\":"
        "{\"url\":\"/watch?v=dQw4w9WgXcQ\",\"webPageType\":\"WEB_PAGE_TYPE_WATCH\"}}}}},\n";
    std::string data;
    data.reserve(length + item.size());
    while (data.size() < length) data += item;
    data.resize(length);
    return data;
}

// A channel page: its canonical link in the head, an earlier feed link about
// half way in, the last one about 4% from the end.
inline std::string bench_channel_page(std::size_t length, const std::string& channel_id) {
    std::string page = site_data(length);
    const std::string canonical =
        "<link rel=\"canonical\" href=\"https://www.youtube.com/channel/" + channel_id + "\">";
    page.replace(2000, canonical.size(), canonical);
    const std::string link = feed_link(channel_id);
    page.replace(length / 2, link.size(), feed_link("UCearlierearlierearlierX"));
    return page.replace(length - length / 25, link.size(), link);
}

// A video page: the title data about 58% of the way in.
inline std::string bench_video_page(std::size_t length, const std::string& title_text) {
    std::string page = site_data(length);
    const std::string title = title_data(title_text);
    return page.replace(length * 58 / 100, title.size(), title);
}

// A video page of the layouts from late 2020 on: its canonical link in the
// head, the player's data in a script about 40% of the way in (its channel
// id among it), the title marker of other videos after it.
inline std::string bench_named_video_page(std::size_t length, const std::string& video_id,
                                          const std::string& channel_id, const std::string& title_text) {
    std::string page = bench_video_page(length, "Another video");
    const std::string canonical = "<link rel=\"canonical\" href=\"https://www.youtube.com/watch?v=" + video_id + "\">";
    page.replace(2000, canonical.size(), canonical);
    const std::string player = "<script>var ytInitialPlayerResponse = {\"videoDetails\":{\"videoId\":\"" + video_id +
                               "\",\"title\":\"" + title_text + "\",\"lengthSeconds\":\"754\",\"channelId\":\"" +
                               channel_id + "\"}};</script>";
    return page.replace(length * 40 / 100, player.size(), player);
}

// A page that both programs read: the video page with a channel feed link
// near its end.
inline std::string bench_page_for_both(std::size_t length, const std::string& channel_id,
                                       const std::string& title_text) {
    std::string page = bench_video_page(length, title_text);
    const std::string link = feed_link(channel_id);
    return page.replace(length - length / 25, link.size(), link);
}
