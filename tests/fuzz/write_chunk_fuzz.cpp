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

namespace {

// Bodies up to this size are also kept whole and compared at the end.
constexpr std::size_t kept_whole = 1 << 20;

// The largest piece the input can ask for: one past the page limit and more.
constexpr std::size_t largest_piece = (std::size_t{64} << 20) + 255;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Large pieces come from one block, made once: fresh memory for each
    // would cost far more than the calls under test.
    static const auto large = std::make_unique<char[]>(largest_piece);

    ResponseBuffer buffer;
    buffer.bytes = static_cast<char*>(std::malloc(1));
    FUZZ_CHECK(buffer.bytes != nullptr);
    buffer.bytes[0] = '\0';

    // Each piece begins with a header byte. 0xFF starts a large piece: the
    // next byte counts MiB (up to 64) and the one after adds bytes, and the
    // piece is that long, filled with that last byte, so that a few pieces
    // reach the page limit. Any other header's low seven bits are a length,
    // and that many bytes of body follow; its high bit hands an even length
    // over as pairs, as libcurl may count it.
    std::string joined;
    std::size_t total = 0;
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t header = data[at++];
        std::size_t length = 0;
        bool as_pairs = false;
        std::unique_ptr<char[]> small;
        char* piece = nullptr;
        if (header == 0xFF) {
            const std::size_t mib = at < size ? data[at++] % 65 : 0;
            const std::uint8_t extra = at < size ? data[at++] : 0;
            length = (mib << 20) + extra;
            piece = large.get();
            std::memset(piece, extra, length);
        } else {
            length = std::min<std::size_t>(header & 0x7F, size - at);
            as_pairs = (header & 0x80) != 0 && length % 2 == 0;
            // Exactly the piece's size, so that a read past it is a read past the block.
            small = std::make_unique<char[]>(length);
            piece = small.get();
            if (length > 0) std::memcpy(piece, data + at, length);
            at += length;
        }
        char* const block = buffer.bytes;
        const std::size_t taken =
            as_pairs ? write_chunk(piece, 2, length / 2, &buffer) : write_chunk(piece, 1, length, &buffer);
        if (total + length > largest_page) {
            FUZZ_CHECK(taken == 0xFFFFFFFF);
            FUZZ_CHECK(buffer.too_large);
            FUZZ_CHECK(buffer.bytes == block);
            FUZZ_CHECK(buffer.used == total);
            break;  // libcurl ends the transfer at a refused piece
        }
        FUZZ_CHECK(taken == length);
        FUZZ_CHECK(!buffer.too_large);
        FUZZ_CHECK(buffer.used == total + length);
        FUZZ_CHECK(std::memcmp(buffer.bytes + total, piece, length) == 0);
        FUZZ_CHECK(buffer.bytes[buffer.used] == '\0');
        total += length;
        if (total <= kept_whole) joined.append(piece, length);
    }
    FUZZ_CHECK(buffer.used == total);
    if (total <= kept_whole) FUZZ_CHECK(std::memcmp(buffer.bytes, joined.data(), joined.size()) == 0);
    FUZZ_CHECK(buffer.bytes[buffer.used] == '\0');
    std::free(buffer.bytes);
    return 0;
}
