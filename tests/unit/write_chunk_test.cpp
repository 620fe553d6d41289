#include "download.h"

#include "cases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

using cases::PrintTo;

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

constexpr std::size_t kept_length = 4;  // what the buffer holds before the piece, unless a row says otherwise

struct RefusedPiece {
    const char* name;
    std::size_t size;
    std::size_t count;
    std::size_t held = kept_length;  // bytes taken in one piece before the refused one
};

class WriteChunkRefuses : public testing::TestWithParam<RefusedPiece> {};

TEST_P(WriteChunkRefuses, APieceThatCannotBeHeldAndLeavesTheBufferAsItWas) {
    const RefusedPiece& c = GetParam();
    ResponseBuffer buffer = start_state();
    std::string held(c.held, 'k');
    ASSERT_EQ(write_chunk(held.data(), 1, held.size(), &buffer), held.size());
    ASSERT_EQ(buffer.used, held.size());
    ASSERT_FALSE(buffer.too_large);
    char* const block = buffer.bytes;
    char text[] = "more";
    EXPECT_EQ(write_chunk(text, c.size, c.count, &buffer), 0xFFFFFFFFu);
    EXPECT_EQ(buffer.bytes, block);
    EXPECT_EQ(buffer.used, held.size());
    EXPECT_TRUE(buffer.too_large);
    EXPECT_EQ(std::memcmp(buffer.bytes, held.c_str(), held.size() + 1), 0);
    std::free(buffer.bytes);
}

INSTANTIATE_TEST_SUITE_P(Counts, WriteChunkRefuses,
                         testing::Values(
                             // The page limit: a page of exactly largest_page bytes is held whole,
                             // and not one byte more, in whichever piece it comes.
                             RefusedPiece{"one_byte_past_a_page_of_exactly_the_limit", 1, 1, largest_page},
                             RefusedPiece{"piece_that_would_cross_the_limit", 1, 2, largest_page - 1},
                             RefusedPiece{"first_piece_past_the_limit", 1, largest_page + 1, 0},
                             // Counts that a sum with what is held would wrap round.
                             RefusedPiece{"items_past_the_largest_size", SIZE_MAX / 2, 2},
                             // A product that wraps round to the length of the piece itself.
                             RefusedPiece{"size_times_count_wraps_to_four", SIZE_MAX / 2 + 3, 2},
                             RefusedPiece{"count_whose_nul_would_wrap_the_size_to_zero", 1, SIZE_MAX - kept_length},
                             RefusedPiece{"count_whose_sum_with_the_held_bytes_wraps_to_zero", 1,
                                          SIZE_MAX - kept_length + 1}),
                         cases::case_name);

// Whatever a buffer held, the download starts it afresh: after it, the
// buffer holds the body of a file:// link (which libcurl reads without a
// network) and nothing of what it counted or flagged before.
TEST(DownloadPage, PutsTheBufferInItsStartStateFirst) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("download-page-" + std::to_string(getpid()) + ".html");
    std::ofstream(file) << "<p>a page</p>";
    ResponseBuffer buffer;
    buffer.used = 12345;
    buffer.too_large = true;
    ASSERT_TRUE(download_page(("file://" + file.string()).c_str(), SiteTerms{nullptr, nullptr}, "test", &buffer));
    std::filesystem::remove(file);
    EXPECT_EQ(buffer.used, 13u);
    EXPECT_FALSE(buffer.too_large);
    EXPECT_EQ(std::string(buffer.bytes, buffer.used + 1), std::string("<p>a page</p>", 14));
    std::free(buffer.bytes);
}

}  // namespace
