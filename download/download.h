// Fetching one page into memory with a single libcurl transfer.
#pragma once

#include <cstddef>
#include <cstdint>

// The response body as received, in one heap block that is always one byte
// longer than `used` and holds a NUL at offset `used`.
struct ResponseBuffer {
    char* bytes = nullptr;
    std::uint64_t used = 0;
};

// libcurl write callback: appends the delivered piece to the ResponseBuffer
// behind `user`. Returns the piece's length, or 0xFFFFFFFF when the block
// cannot grow, which makes libcurl end the transfer with a write error.
std::size_t write_chunk(char* piece, std::size_t size, std::size_t count, void* user);

// Downloads `link` into `buffer` (which this puts in its start state first).
// On failure the message is already on standard error and the caller ends the
// run with status 255. The caller frees buffer->bytes on every path.
bool download_page(const char* link, ResponseBuffer* buffer);
