#include "download.h"

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr std::size_t write_failed = 0xFFFFFFFF;
static_assert(write_failed == CURL_WRITEFUNC_ERROR);

// The answer to the site's cookie question that tools for the site send, so
// that a visitor from the EU or the UK is served the page asked for: "accept
// all". A session cookie (expiry 0) of the domain .youtube.com, so that it
// goes to the site's own hosts alone, redirects to other hosts included.
// Not Secure: its value is no secret, and http:// links get it too.
constexpr const char* consent_cookie = ".youtube.com\tTRUE\t/\tFALSE\t0\tSOCS\tCAI";

// Sets the transfer up; libcurl's defaults hold for everything else, so TLS
// peers are verified. The links that people paste (the Share button's
// youtu.be/ID and youtube.com/@name, http:// and links without www) are
// redirects, followed over http and https alone. The cookie engine starts
// empty ("" reads no file) and nothing is written to one, so nothing the
// site sets outlives the run.
CURLcode set_up(CURL* handle, const char* link, ResponseBuffer* buffer) {
    const CURLcode results[] = {
        curl_easy_setopt(handle, CURLOPT_URL, link),
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_chunk),
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, buffer),
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L),
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L),
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
        curl_easy_setopt(handle, CURLOPT_COOKIEFILE, ""),
        curl_easy_setopt(handle, CURLOPT_COOKIELIST, consent_cookie),
    };
    for (const CURLcode result : results) {
        if (result != CURLE_OK) {
            return result;
        }
    }
    return CURLE_OK;
}

// Whether the address the transfer ended at is `host`, with a path that
// begins with `path`.
bool reached(CURL* handle, const char* host, const char* path) {
    char* last = nullptr;
    CURLU* address = curl_url();
    char* found_host = nullptr;
    char* found_path = nullptr;
    const bool is = address != nullptr && curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &last) == CURLE_OK &&
                    last != nullptr && curl_url_set(address, CURLUPART_URL, last, 0) == CURLUE_OK &&
                    curl_url_get(address, CURLUPART_HOST, &found_host, 0) == CURLUE_OK &&
                    curl_url_get(address, CURLUPART_PATH, &found_path, 0) == CURLUE_OK &&
                    curl_strequal(found_host, host) != 0 && std::strncmp(found_path, path, std::strlen(path)) == 0;
    curl_free(found_host);
    curl_free(found_path);
    curl_url_cleanup(address);
    return is;
}

// What to say when the site answered with a page of its own in place of the
// one asked for, or null for a page to read.
const char* stand_in_message(CURL* handle) {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (reached(handle, "consent.youtube.com", "/")) {
        return "Error: the site answered with its cookie consent page, not the page asked for\n";
    }
    if (status == 429 || reached(handle, "www.google.com", "/sorry/")) {
        return "Error: the site refuses requests from this address for now (too many requests); try again later\n";
    }
    return nullptr;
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

bool download_page(const char* link, ResponseBuffer* buffer) {
    buffer->bytes = nullptr;
    CURL* handle = curl_easy_init();
    if (handle == nullptr) {
        std::fputs("HTTP request failed\n", stderr);
        return false;
    }

    buffer->bytes = static_cast<char*>(std::malloc(1));
    buffer->used = 0;
    buffer->too_large = false;
    if (buffer->bytes == nullptr) {
        curl_easy_cleanup(handle);
        std::fputs("HTTP request failed\n", stderr);
        return false;
    }
    buffer->bytes[0] = '\0';

    CURLcode result = set_up(handle, link, buffer);
    if (result != CURLE_OK) {
        curl_easy_cleanup(handle);
        free_page(buffer);
        std::fputs("HTTP request failed\n", stderr);
        return false;
    }
    result = curl_easy_perform(handle);
    const char* stand_in = result == CURLE_OK ? stand_in_message(handle) : nullptr;
    curl_easy_cleanup(handle);
    if (result == CURLE_OK && stand_in == nullptr) {
        return true;
    }
    free_page(buffer);
    if (stand_in != nullptr) {
        std::fputs(stand_in, stderr);
    } else if (result == CURLE_WRITE_ERROR && buffer->too_large) {
        std::fputs("Error: the page is larger than 64 MiB\n", stderr);
    } else {
        std::fprintf(stderr, "Error: %s\n", curl_easy_strerror(result));
    }
    return false;
}
