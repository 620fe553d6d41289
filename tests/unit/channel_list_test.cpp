/*
 * Checks that a subscription list is searched by whole first fields and grows by whole lines. The
 * parameterised scan cases feed list text straight to scan_list, then ask scan_end about a last
 * line that no newline closed. The other tests call add_to_list, which takes no path, so their
 * fixture moves the process into a scratch folder and compares the bytes of rss/channels.txt
 * afterwards. Because the working directory belongs to the whole process, these tests cannot share
 * a process with threads that rely on it.
 */
#include "channel_list.h"

#include "cases.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using cases::PrintTo;

// Both addresses are 76 characters long and agree through the "UC" that starts the id, so a
// comparison that stopped early would take one for the other.
const std::string address = "https://www.youtube.com/feeds/videos.xml?channel_id=UCs6nmQViDpUw0nuIx9c_WvA";
const std::string other = "https://www.youtube.com/feeds/videos.xml?channel_id=UCotherotherotherotherot";

struct HoldCase {
    const char* name;
    std::string list;
    bool holds;
};

class ListHolds : public testing::TestWithParam<HoldCase> {};

// Read whole, and a byte at a time: where the reads split the list never
// changes what it holds.
TEST_P(ListHolds, AsAFeedReaderReadsTheLine) {
    const HoldCase& c = GetParam();
    ListScan whole{address};
    // A true scan_list settles the answer and scan_end is skipped. With "last_without_its_newline"
    // the address is still pending when the text runs out, and scan_end has to report it.
    const bool held = scan_list(whole, c.list) || scan_end(whole);
    EXPECT_EQ(held, c.holds);
    ListScan pieces{address};
    bool held_in_pieces = false;
    // One-byte pieces put a read boundary inside the address, the byte order mark and each "\r\n",
    // so the match has to live in the ListScan between calls.
    for (std::size_t i = 0; i < c.list.size() && !held_in_pieces; ++i) {
        held_in_pieces = scan_list(pieces, std::string_view(c.list).substr(i, 1));
    }
    EXPECT_EQ(held_in_pieces || scan_end(pieces), c.holds) << "read a byte at a time";
    // The last byte of the text is kept even when the address ended long before it, as in
    // "a_name_after_it". An empty list counts as ending in a newline, so an append to it needs no
    // newline first.
    EXPECT_EQ(whole.last, c.list.empty() ? '\n' : c.list.back());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ListHolds,
    testing::Values(HoldCase{"empty", "", false}, HoldCase{"another_feed", other + "\n", false},
                    HoldCase{"the_line", address + "\n", true},
                    HoldCase{"after_another", other + "\n" + address + "\n", true},
                    HoldCase{"last_without_its_newline", other + "\n" + address, true},
                    HoldCase{"with_a_carriage_return", other + "\r\n" + address + "\r\n", true},
                    HoldCase{"blanks_before_and_after", " \t " + address + " \t\n", true},
                    HoldCase{"a_name_after_it", address + " \"~Some Channel\" tech\n", true},
                    HoldCase{"a_tab_and_a_tag_after_it", address + "\tnews\n", true},
                    HoldCase{"a_byte_order_mark_first", "\xEF\xBB\xBF" + address + "\n", true},
                    HoldCase{"a_byte_order_mark_and_blanks", "\xEF\xBB\xBF  " + address + "\n", true},
                    // Only the list's start may hold a mark; part of one is the field's.
                    HoldCase{"a_byte_order_mark_on_a_later_line", other + "\n\xEF\xBB\xBF" + address + "\n", false},
                    HoldCase{"part_of_a_byte_order_mark", "\xEF\xBB" + address + "\n", false},
                    HoldCase{"in_upper_case",
                             "HTTPS://WWW.YOUTUBE.COM/FEEDS/VIDEOS.XML?CHANNEL_ID=UCS6NMQVIDPUW0NUIX9C_WVA\n", false},
                    HoldCase{"more_after_it", address + "x\n", false},
                    HoldCase{"one_byte_short", address.substr(0, address.size() - 1) + "\n", false},
                    HoldCase{"after_other_text", "# " + address + "\n", false},
                    HoldCase{"commented_out", "#" + address + "\n", false},
                    HoldCase{"after_a_long_line", std::string(200000, 'x') + "\n" + address + "\n", true},
                    HoldCase{"inside_a_long_line", std::string(200000, ' ') + "x " + address + "\n", false}),
    cases::case_name);

// A run in a scratch folder of its own, with an rss folder in it.
class ChannelList : public testing::Test {
protected:
    fs::path previous = fs::current_path();
    // The process id keeps test programs running at the same time apart. This member must stay
    // above list, whose initialiser reads it.
    fs::path work = fs::temp_directory_path() / ("channel_list_test." + std::to_string(getpid()));
    fs::path list = work / "rss" / "channels.txt";

    void SetUp() override {
        // Clears what an aborted run with the same process id may have left. The rss folder is
        // made but no list, so a test starts without the file unless it calls write.
        fs::remove_all(work);
        fs::create_directories(work / "rss");
        fs::current_path(work);
    }
    void TearDown() override {
        // Leave the folder before deleting it: the next fixture reads the current path as it is
        // constructed, which fails once that directory is gone.
        fs::current_path(previous);
        fs::remove_all(work);
    }
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // add_to_list opens it. Binary mode keeps "\r\n" as written.
    void write(const std::string& text) { std::ofstream(list, std::ios::binary) << text; }
    // A missing file reads as an empty string, so tests that care about the difference ask
    // fs::exists.
    std::string read() {
        std::ostringstream text;
        text << std::ifstream(list, std::ios::binary).rdbuf();
        return text.str();
    }
};

struct AppendCase {
    const char* name;
    std::string before;
    std::string after;
};

// ChannelList already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ChannelListAppends : public ChannelList, public testing::WithParamInterface<AppendCase> {};

TEST_P(ChannelListAppends, KeepsEveryLineWhole) {
    write(GetParam().before);
    const ListOutcome outcome = add_to_list(address);
    // Finding the address already listed is a success too: the "holds_it" cases expect error 0 and
    // an unchanged file.
    EXPECT_EQ(outcome.error, 0) << std::strerror(outcome.error);
    EXPECT_EQ(outcome.cut_error, 0);
    EXPECT_EQ(read(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ChannelListAppends,
    testing::Values(AppendCase{"empty", "", address + "\n"},
                    AppendCase{"another_line", other + "\n", other + "\n" + address + "\n"},
                    // The new line goes after a newline that ends the last one.
                    AppendCase{"last_line_without_its_newline", other, other + "\n" + address + "\n"},
                    AppendCase{"last_line_ends_in_a_carriage_return", other + "\r", other + "\r\n" + address + "\n"},
                    AppendCase{"holds_it_with_a_crlf", address + "\r\n", address + "\r\n"},
                    AppendCase{"holds_it_with_a_name", address + " \"~Name\"\n", address + " \"~Name\"\n"},
                    AppendCase{"holds_it_without_a_newline", address, address}),
    cases::case_name);

// The third call must find the address on the first line, with another line after it, and write
// nothing.
TEST_F(ChannelList, CreatesAMissingListAndAddsALineOnce) {
    EXPECT_EQ(add_to_list(address).error, 0);
    EXPECT_EQ(add_to_list(other).error, 0);
    EXPECT_EQ(add_to_list(address).error, 0);
    EXPECT_EQ(read(), address + "\n" + other + "\n");
}

TEST_F(ChannelList, AMissingFolderIsNotMade) {
    fs::remove_all(work / "rss");
    EXPECT_EQ(add_to_list(address).error, ENOENT);
    EXPECT_FALSE(fs::exists(work / "rss"));
}

TEST_F(ChannelList, AnAddressTooLongForALineIsRefused) {
    // One character over the limit is enough for a refusal, and the refusal must come without
    // leaving a newly created list behind.
    EXPECT_EQ(add_to_list(std::string(longest_list_address + 1, 'h')).error, ENAMETOOLONG);
    EXPECT_FALSE(fs::exists(list));
}

}  // namespace
