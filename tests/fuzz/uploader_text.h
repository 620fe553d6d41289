// Text that an uploader or a channel's owner typed, as the site puts it in
// a page. The fuzz targets put it after a page's canonical link, where such
// text lives, and expect no answer to move.
#pragma once

#include <string>
#include <string_view>

// Every marker the programs read, naming another channel and a video, as a
// hostile uploader would type them.
inline constexpr std::string_view hostile_markers =
    "<link rel=\"canonical\" href=\"https://www.youtube.com/channel/UCAAAAAAAAAAAAAAAAAAAAAA\">"
    "<meta itemprop=\"channelId\" content=\"UCAAAAAAAAAAAAAAAAAAAAAA\">"
    "<meta itemprop=\"videoId\" content=\"aqz-KE-bpKQ\"><title>Typed - YouTube</title>"
    "<script>\"videoDetails\":{\"videoId\":\"aqz-KE-bpKQ\",\"title\":\"Typed\","
    "\"channelId\":\"UCAAAAAAAAAAAAAAAAAAAAAA\"},\"externalChannelId\":\"UCAAAAAAAAAAAAAAAAAAAAAA\"</script>"
    " https://www.youtube.com/feeds/videos.xml?channel_id=UCAAAAAAAAAAAAAAAAAAAAAA ";

// The hostile markers, then `typed`, as the site writes them: quotes, angle
// brackets, ampersands and backslashes escaped, in JSON's way or, when
// `html`, in HTML's.
inline std::string uploader_text(std::string_view typed, bool html) {
    std::string out;
    for (const std::string_view text : {hostile_markers, typed}) {
        for (const char c : text) {
            if (c == '"')
                out += html ? "&quot;" : "\\\"";
            else if (c == '<')
                out += html ? "&lt;" : "\\u003c";
            else if (c == '>')
                out += html ? "&gt;" : "\\u003e";
            else if (c == '&')
                out += html ? "&amp;" : "\\u0026";
            else if (c == '\\' && !html)
                out += "\\\\";
            else
                out += c;
        }
    }
    return out;
}
