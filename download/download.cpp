#include "download.h"

#include "messages.h"

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr std::size_t write_failed = 0xFFFFFFFF;
static_assert(write_failed == CURL_WRITEFUNC_ERROR);

// A failed set-up: no handle, no first block, an option refused.
constexpr const char* setup_failed = "HTTP request failed";

// Sets the transfer up; libcurl's defaults hold for everything else, so TLS
// peers are verified. Every encoding this libcurl decodes is asked for (gzip,
// and brotli and zstd where it was built with them): a page of the site
// travels in a fifth of its size, and the bytes held are the decoded ones,
// so that the page limit bounds what a small compressed body inflates to.
// The link is held to http, https and file, so that no line of a links file
// can make a run speak another protocol to a local service. The links that
// people paste (the Share button's youtu.be/ID and youtube.com/@name,
// http:// and links without www) are redirects, followed over http and
// https alone. The cookie engine starts empty ("" reads no file) and nothing
// is written to one, so nothing the site sets outlives the run.
CURLcode set_up(CURL* handle, const char* link, const SiteTerms& site, const char* user_agent, ResponseBuffer* buffer) {
    const CURLcode results[] = {
        curl_easy_setopt(handle, CURLOPT_URL, link),
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https,file"),
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_chunk),
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, buffer),
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L),
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L),
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
        curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent),
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, ""),
        curl_easy_setopt(handle, CURLOPT_COOKIEFILE, ""),
        site.cookie != nullptr ? curl_easy_setopt(handle, CURLOPT_COOKIELIST, site.cookie) : CURLE_OK,
    };
    for (const CURLcode result : results) {
        if (result != CURLE_OK) {
            return result;
        }
    }
    return CURLE_OK;
}

// What the site says of the address the transfer ended at, its status and
// the page in `buffer`: the message for a page of its own in place of the
// one asked for, or null.
const char* stand_in_message(CURL* handle, const SiteTerms& site, const ResponseBuffer* buffer) {
    long status = 0;
    char* last = nullptr;
    CURLU* address = curl_url();
    char* host = nullptr;
    char* path = nullptr;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (address != nullptr && curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &last) == CURLE_OK && last != nullptr &&
        curl_url_set(address, CURLUPART_URL, last, 0) == CURLUE_OK) {
        // A file:// link has no host.
        curl_url_get(address, CURLUPART_HOST, &host, 0);
        // Decoded, as the server reads it: /%73orry/ is /sorry/.
        curl_url_get(address, CURLUPART_PATH, &path, CURLU_URLDECODE);
    }
    const char* const message =
        site.stand_in(host != nullptr ? host : "", path != nullptr ? path : "", status, page_text(*buffer));
    curl_free(host);
    curl_free(path);
    curl_url_cleanup(address);
    return message;
}

void free_page(ResponseBuffer* buffer) {
    std::free(buffer->bytes);
    buffer->bytes = nullptr;
}
}  // namespace

std::size_t write_chunk(char* piece, std::size_t size, std::size_t count, void* user) {
    auto* buffer = static_cast<ResponseBuffer*>(user);
    // libcurl passes size 1, but a product that wraps round would pass the
    // limit test below with a count that is not the piece's length.
    if (count != 0 && size > SIZE_MAX / count) {
        buffer->too_large = true;
        return write_failed;
    }
    const std::size_t n = size * count;
    // used never passes largest_page, so this cannot wrap round.
    if (n > largest_page - buffer->used) {
        buffer->too_large = true;
        return write_failed;
    }
    // Growth is exact: the block always holds the body so far plus its NUL.
    void* grown = std::realloc(buffer->bytes, buffer->used + n + 1);
    if (grown == nullptr) {
        return write_failed;  // the old block stays valid and owned by the buffer
    }
    buffer->bytes = static_cast<char*>(grown);
    std::memcpy(buffer->bytes + buffer->used, piece, n);
    buffer->used += n;
    buffer->bytes[buffer->used] = '\0';
    return n;
}

bool download_page(const char* link, const SiteTerms& site, const char* user_agent, ResponseBuffer* buffer) {
    buffer->bytes = nullptr;
    CURL* const handle = curl_easy_init();
    if (handle == nullptr) {
        print_error("%s", setup_failed);
        return false;
    }
    buffer->bytes = static_cast<char*>(std::malloc(1));
    buffer->used = 0;
    buffer->too_large = false;
    CURLcode result = CURLE_OUT_OF_MEMORY;
    if (buffer->bytes != nullptr) {
        buffer->bytes[0] = '\0';
        result = set_up(handle, link, site, user_agent, buffer);
    }
    if (result != CURLE_OK) {
        curl_easy_cleanup(handle);
        free_page(buffer);
        print_error("%s", setup_failed);
        return false;
    }
    result = curl_easy_perform(handle);
    const char* const stand_in =
        result == CURLE_OK && site.stand_in != nullptr ? stand_in_message(handle, site, buffer) : nullptr;
    curl_easy_cleanup(handle);
    if (result == CURLE_OK && stand_in == nullptr) {
        return true;
    }
    free_page(buffer);
    if (stand_in != nullptr) {
        print_error("%s", stand_in);
    } else if (result == CURLE_WRITE_ERROR && buffer->too_large) {
        print_error("Error: the page is larger than 64 MiB");
    } else {
        print_error("Error: %s", curl_easy_strerror(result));
    }
    return false;
}
