// Fetching one page into memory with a single libcurl transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The most page text a run holds: pages of the site are 0.5 to 2 MiB, and a
// server that sends without end must not make a run hold memory without end.
inline constexpr std::uint64_t largest_page = std::uint64_t{64} << 20;

// The response body as received, in one heap block that is always one byte
// longer than `used` and holds a NUL at offset `used`.
struct ResponseBuffer {
    char* bytes = nullptr;
    std::uint64_t used = 0;
    bool too_large = false;  // a piece was refused because it would pass largest_page
};

// The page text: the bytes held, up to the first NUL among them. The
// searches see nothing after a NUL in the body.
inline std::string_view page_text(const ResponseBuffer& buffer) { return buffer.bytes; }

// libcurl write callback: appends the delivered piece to the ResponseBuffer
// behind `user`. Returns the piece's length, or 0xFFFFFFFF when the block
// cannot grow or would pass largest_page, which makes libcurl end the
// transfer with a write error; the bytes held stay as they were.
std::size_t write_chunk(char* piece, std::size_t size, std::size_t count, void* user);

// What a transfer is told of the site it reads.
struct SiteTerms {
    // A cookie for libcurl's engine, as a line of a cookie file, or null.
    const char* cookie;
    // Whether the answer, given the host and the decoded path of the
    // address the transfer ended at, the last HTTP status and the page
    // text, is a page that the site put in place of the one asked for: the
    // message that says so (without its newline), or null for a page to read.
    const char* (*stand_in)(std::string_view host, std::string_view path, long status, std::string_view page_text);
};

// Downloads `link` (http, https or file) into `buffer`, which this puts in
// its start state first, naming the program in each request as
// `user_agent`. On success the caller owns buffer->bytes and frees
// it. On failure the block is already freed (buffer->bytes is null), the
// message is on standard error, and the caller ends the run with status 255.
bool download_page(const char* link, const SiteTerms& site, const char* user_agent, ResponseBuffer* buffer);
