// Any body in any pieces: the buffer holds exactly the pieces joined, with a
// NUL after them, until a piece would take it past the page limit; that piece
// is refused and leaves the buffer as it was.
#include "check.h"
#include "download.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ResponseBuffer buffer;
    buffer.bytes = static_cast<char*>(std::malloc(1));
    FUZZ_CHECK(buffer.bytes != nullptr);
    buffer.bytes[0] = '\0';

    // Each piece begins with a header byte. 0xFF starts a large piece: the
    // next byte counts MiB and the one after adds bytes, and the piece is
    // that long, filled with that last byte, so that a few pieces reach the
    // page limit. Any other header's low seven bits are a length, and that
    // many bytes of body follow; its high bit hands an even length over as
    // pairs, as libcurl may count it.
    std::string joined;
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t header = data[at++];
        std::size_t length = 0;
        bool as_pairs = false;
        std::unique_ptr<char[]> piece;
        if (header == 0xFF) {
            const std::uint8_t mib = at < size ? data[at++] : 0;
            const std::uint8_t extra = at < size ? data[at++] : 0;
            length = (std::size_t{mib} << 20) + extra;
            piece = std::make_unique<char[]>(length);
            std::memset(piece.get(), extra, length);
        } else {
            length = std::min<std::size_t>(header & 0x7F, size - at);
            as_pairs = (header & 0x80) != 0 && length % 2 == 0;
            // Exactly the piece's size, so that a read past it is a read past the block.
            piece = std::make_unique<char[]>(length);
            if (length > 0) std::memcpy(piece.get(), data + at, length);
            at += length;
        }
        char* const block = buffer.bytes;
        const std::size_t taken =
            as_pairs ? write_chunk(piece.get(), 2, length / 2, &buffer) : write_chunk(piece.get(), 1, length, &buffer);
        if (joined.size() + length > largest_page) {
            FUZZ_CHECK(taken == 0xFFFFFFFF);
            FUZZ_CHECK(buffer.too_large);
            FUZZ_CHECK(buffer.bytes == block);
            FUZZ_CHECK(buffer.used == joined.size());
            break;  // libcurl ends the transfer at a refused piece
        }
        FUZZ_CHECK(taken == length);
        FUZZ_CHECK(!buffer.too_large);
        joined.append(piece.get(), length);
    }
    FUZZ_CHECK(buffer.used == joined.size());
    FUZZ_CHECK(std::memcmp(buffer.bytes, joined.data(), joined.size()) == 0);
    FUZZ_CHECK(buffer.bytes[buffer.used] == '\0');
    std::free(buffer.bytes);
    return 0;
}
