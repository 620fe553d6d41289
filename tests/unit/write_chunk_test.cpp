#include "download.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

ResponseBuffer start_state() {
    ResponseBuffer buffer;
    buffer.bytes = static_cast<char*>(std::malloc(1));
    buffer.bytes[0] = '\0';
    return buffer;
}

TEST(WriteChunk, JoinsPiecesInOrderAndKeepsTheTextTerminated) {
    ResponseBuffer buffer = start_state();
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        std::string piece = std::to_string(i) + std::string(static_cast<std::size_t>(i % 7), 'x') + ";";
        // The delivered bytes are not terminated; a stray byte after them must not be taken.
        std::string delivered = piece + "#";
        EXPECT_EQ(write_chunk(delivered.data(), 1, piece.size(), &buffer), piece.size());
        expected += piece;
        ASSERT_EQ(buffer.used, expected.size());
        ASSERT_EQ(buffer.bytes[buffer.used], '\0');
        ASSERT_EQ(std::strlen(buffer.bytes), expected.size());
    }
    EXPECT_EQ(std::string(buffer.bytes, buffer.used), expected);
    std::free(buffer.bytes);
}

TEST(WriteChunk, CountsItemSizeTimesItemCount) {
    ResponseBuffer buffer = start_state();
    char items[] = "abcdefghijkl";
    EXPECT_EQ(write_chunk(items, 4, 3, &buffer), 12u);
    EXPECT_STREQ(buffer.bytes, "abcdefghijkl");
    EXPECT_EQ(write_chunk(items, 0, 3, &buffer), 0u);
    EXPECT_EQ(buffer.used, 12u);
    std::free(buffer.bytes);
}

TEST(WriteChunk, KeepsBytesAfterANulButThePageTextEndsThere) {
    ResponseBuffer buffer = start_state();
    const char body[] = "before\0after";
    EXPECT_EQ(write_chunk(const_cast<char*>(body), 1, sizeof body - 1, &buffer), sizeof body - 1);
    EXPECT_EQ(buffer.used, sizeof body - 1);
    EXPECT_EQ(std::memcmp(buffer.bytes, body, sizeof body), 0);
    EXPECT_STREQ(buffer.bytes, "before");
    std::free(buffer.bytes);
}

TEST(WriteChunk, APieceThatCannotFitFailsAndLeavesTheBufferAsItWas) {
    ResponseBuffer buffer = start_state();
    char text[] = "kept";
    write_chunk(text, 1, 4, &buffer);
    char* const block = buffer.bytes;
    EXPECT_EQ(write_chunk(text, SIZE_MAX / 2, 2, &buffer), 0xFFFFFFFFu);
    EXPECT_EQ(buffer.bytes, block);
    EXPECT_EQ(buffer.used, 4u);
    EXPECT_STREQ(buffer.bytes, "kept");
    std::free(buffer.bytes);
}

TEST(WriteChunk, APieceTheAllocatorRefusesFailsAndLeavesTheBufferAsItWas) {
    ResponseBuffer buffer = start_state();
    char text[] = "kept";
    write_chunk(text, 1, 4, &buffer);
    char* const block = buffer.bytes;
    // Inside the overflow check, but past the largest block realloc can make.
    const std::size_t beyond_any_block = PTRDIFF_MAX;
    ASSERT_LT(beyond_any_block, SIZE_MAX - 1 - buffer.used);
    EXPECT_EQ(write_chunk(text, 1, beyond_any_block, &buffer), 0xFFFFFFFFu);
    EXPECT_EQ(buffer.bytes, block);
    EXPECT_EQ(buffer.used, 4u);
    EXPECT_EQ(std::memcmp(buffer.bytes, "kept", 5), 0);
    std::free(buffer.bytes);
}

}  // namespace
