// Any body in any pieces: the buffer holds exactly the pieces joined, with a
// NUL after them.
#include "check.h"
#include "download.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ResponseBuffer buffer;
    buffer.bytes = static_cast<char*>(std::malloc(1));
    FUZZ_CHECK(buffer.bytes != nullptr);
    buffer.bytes[0] = '\0';

    // Each piece is a length byte and then that many bytes of body; an even
    // length is sometimes handed over as pairs, as libcurl may count it.
    std::string joined;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t wanted = data[at] & 0x7F;
        const bool as_pairs = (data[at] & 0x80) != 0 && wanted % 2 == 0;
        ++at;
        const std::size_t length = wanted < size - at ? wanted : size - at;
        std::string piece(reinterpret_cast<const char*>(data) + at, length);
        at += length;
        const std::size_t taken = as_pairs && length % 2 == 0 ? write_chunk(piece.data(), 2, length / 2, &buffer)
                                                              : write_chunk(piece.data(), 1, length, &buffer);
        FUZZ_CHECK(taken == length);
        joined += piece;
    }
    FUZZ_CHECK(buffer.used == joined.size());
    FUZZ_CHECK(std::memcmp(buffer.bytes, joined.data(), joined.size()) == 0);
    FUZZ_CHECK(buffer.bytes[buffer.used] == '\0');
    std::free(buffer.bytes);
    return 0;
}
