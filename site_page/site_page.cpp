#include "site_page.h"

#include <algorithm>
#include <cstring>

#include <strings.h>

namespace {

// The page's own addresses, as its canonical link may give them.
constexpr std::string_view site_addresses[] = {"https://www.youtube.com/", "http://www.youtube.com/"};
constexpr std::string_view channel_path = "channel/";
constexpr std::string_view watch_path = "watch?v=";
constexpr std::string_view playlist_path = "playlist?list=";
// A short's page and a live stream's name their video so, then a quote.
constexpr std::string_view video_paths[] = {"shorts/", "live/"};

// Whether the page text goes on at `at` with a double quote or an ampersand,
// the ends of an id in a canonical link (a video's link in a playlist goes
// on with its list).
bool id_ends_at(std::string_view page_text, std::size_t at) {
    return at < page_text.size() && (page_text[at] == '"' || page_text[at] == '&');
}

// The video id that starts at `at` and ends there, or an empty view when
// none does.
std::string_view video_id_at(std::string_view page_text, std::size_t at) {
    if (id_chars_at(page_text, at, video_id_length) && id_ends_at(page_text, at + video_id_length)) {
        return std::string_view(page_text.data() + at, video_id_length);
    }
    return std::string_view();
}

// The id of a playlist with a feed ("PL" and 16 to 64 id characters) that
// starts at `at` and ends there, or an empty view when none does. Mixes,
// Watch later, Liked videos and albums have other ids and no feed.
std::string_view playlist_id_at(std::string_view page_text, std::size_t at) {
    if (!holds_at(page_text, at, "PL")) {
        return std::string_view();
    }
    std::size_t length = 2;
    while (length <= longest_playlist_id && at + length < page_text.size() && is_id_char(page_text[at + length])) {
        ++length;
    }
    if (length < shortest_playlist_id || length > longest_playlist_id || !id_ends_at(page_text, at + length)) {
        return std::string_view();
    }
    return std::string_view(page_text.data() + at, length);
}

// Host names compare without regard to case, and a dot at the end of one
// (the root of the names) changes nothing.
bool same_host(std::string_view host, std::string_view name) {
    if (host.ends_with('.')) {
        host.remove_suffix(1);
    }
    return host.size() == name.size() && strncasecmp(host.data(), name.data(), name.size()) == 0;
}

// The hosts that serve the refusal page.
constexpr std::string_view refusal_hosts[] = {"google.com", "www.google.com", "ipv4.google.com", "ipv6.google.com"};

// The bot check: the player's status, and the help it links to.
constexpr std::string_view player_status = "\"playabilityStatus\":{\"status\":\"";
constexpr std::string_view login_required = "LOGIN_REQUIRED\"";
constexpr std::string_view sign_in_help = "answer/3037019";
constexpr std::size_t sign_in_help_reach = 4096;

// Whether the page is the site's bot check: a sign-in it asks for in place
// of a video, not that of a private or age-restricted video, whose help
// is another, and which names its video or has no such help.
bool is_bot_check(std::string_view page_text) {
    const std::size_t status = find_from(page_text, 0, player_status);
    return status != std::string_view::npos && holds_at(page_text, status + player_status.size(), login_required) &&
           inside_script(page_text, status) &&
           find_from(page_text, status, sign_in_help, sign_in_help_reach) != std::string_view::npos &&
           name_page(page_text).kind != PageKind::video;
}

}  // namespace

const char* stand_in_message(std::string_view host, std::string_view path, long status, std::string_view page_text) {
    if (same_host(host, "consent.youtube.com")) {
        return "Error: the site answered with its cookie consent page, not the page asked for";
    }
    const bool refusal_host = std::any_of(std::begin(refusal_hosts), std::end(refusal_hosts),
                                          [host](std::string_view name) { return same_host(host, name); });
    if (status == 429 || (refusal_host && (path == "/sorry" || path.starts_with("/sorry/")))) {
        return "Error: the site refuses requests from this address for now (too many requests); try again later";
    }
    if (is_bot_check(page_text)) {
        return "Error: the site asks this address to sign in first, to confirm it is not a bot; try again later or "
               "from another network";
    }
    return nullptr;
}

bool is_id_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool holds_at(std::string_view page_text, std::size_t at, std::string_view text) {
    return at <= page_text.size() && page_text.size() - at >= text.size() &&
           std::memcmp(page_text.data() + at, text.data(), text.size()) == 0;
}

bool id_chars_at(std::string_view page_text, std::size_t at, std::size_t count) {
    if (at > page_text.size() || page_text.size() - at < count) {
        return false;
    }
    return std::all_of(page_text.data() + at, page_text.data() + at + count, is_id_char);
}

std::string_view channel_id_at(std::string_view page_text, std::size_t at) {
    if (holds_at(page_text, at, "UC") && id_chars_at(page_text, at + 2, channel_id_length - 2) &&
        page_text.size() - at > channel_id_length && page_text[at + channel_id_length] == '"') {
        return std::string_view(page_text.data() + at, channel_id_length);
    }
    return std::string_view();
}

std::size_t find_from(std::string_view page_text, std::size_t from, std::string_view text, std::size_t reach) {
    if (from > page_text.size()) {
        return std::string_view::npos;
    }
    const std::size_t length = std::min(page_text.size() - from, reach);
    const void* hit = memmem(page_text.data() + from, length, text.data(), text.size());
    return hit == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - page_text.data());
}

std::size_t find_last_before(std::string_view page_text, char c, std::size_t from, std::size_t end) {
    constexpr std::size_t piece = 4096;
    while (end > from) {
        const std::size_t start = end - from > piece ? end - piece : from;
        if (const void* hit = memrchr(page_text.data() + start, c, end - start)) {
            return static_cast<std::size_t>(static_cast<const char*>(hit) - page_text.data());
        }
        end = start;
    }
    return std::string_view::npos;
}

bool inside_script(std::string_view page_text, std::size_t at) {
    for (std::size_t end = at; end > 0;) {
        const std::size_t k = find_last_before(page_text, '<', 0, end);
        if (k == std::string_view::npos) {
            return false;
        }
        if (holds_at(page_text, k, "<script")) {
            return true;
        }
        if (holds_at(page_text, k, "</script")) {
            return false;
        }
        end = k;
    }
    return false;
}

PageName name_page(std::string_view page_text) {
    // A feed, or another XML document: no page, whatever it holds.
    const std::size_t start = std::min(page_text.find_first_not_of(" \t\r\n"), page_text.size());
    if (holds_at(page_text, start, "<?xml")) {
        return {PageKind::other, std::string_view(), 0};
    }
    const std::size_t found = find_from(page_text, 0, canonical_link);
    if (found == std::string_view::npos) {
        return {};
    }
    const std::size_t link = found + canonical_link.size();
    PageName page{PageKind::other, std::string_view(), link};
    for (const std::string_view site : site_addresses) {
        if (!holds_at(page_text, link, site)) {
            continue;
        }
        const std::size_t path = link + site.size();
        if (holds_at(page_text, path, channel_path)) {
            page.id = channel_id_at(page_text, path + channel_path.size());
            page.kind = page.id.empty() ? PageKind::other : PageKind::channel;
        } else if (holds_at(page_text, path, watch_path)) {
            page.id = video_id_at(page_text, path + watch_path.size());
            page.kind = page.id.empty() ? PageKind::other : PageKind::video;
        } else if (const auto* named = std::find_if(std::begin(video_paths), std::end(video_paths),
                                                    [&](std::string_view p) { return holds_at(page_text, path, p); });
                   named != std::end(video_paths)) {
            const std::size_t id = path + named->size();
            page.id = holds_at(page_text, id + video_id_length, "\"") ? video_id_at(page_text, id) : std::string_view();
            page.kind = page.id.empty() ? PageKind::other : PageKind::video;
        } else if (holds_at(page_text, path, playlist_path)) {
            page.id = playlist_id_at(page_text, path + playlist_path.size());
            page.kind = page.id.empty() ? PageKind::other : PageKind::playlist;
        }
        if (!page.id.empty()) {
            page.after = page.id.data() + page.id.size() - page_text.data();
        }
    }
    return page;
}
