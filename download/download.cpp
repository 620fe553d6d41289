#include "download.h"

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr std::size_t write_failed = 0xFFFFFFFF;
static_assert(write_failed == CURL_WRITEFUNC_ERROR);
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

    // Only these three options: libcurl's defaults hold for everything else,
    // so redirects are not followed and TLS peers are verified.
    curl_easy_setopt(handle, CURLOPT_URL, link);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_chunk);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, buffer);

    const CURLcode result = curl_easy_perform(handle);
    curl_easy_cleanup(handle);
    if (result == CURLE_OK) {
        return true;
    }
    std::free(buffer->bytes);
    buffer->bytes = nullptr;
    if (result == CURLE_WRITE_ERROR && buffer->too_large) {
        std::fputs("Error: the page is larger than 64 MiB\n", stderr);
    } else {
        std::fprintf(stderr, "Error: %s\n", curl_easy_strerror(result));
    }
    return false;
}
