// The list of feed addresses, ./rss/channels.txt: a line added at a time,
// whole or not at all, by any number of runs at once, each address once.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr std::size_t longest_list_address = 254;

// How a list's text is read for an address, as feed readers read a urls
// file: a line holds the address when its first field is the address, that
// is after a byte-order mark at the list's start and the blanks (spaces and
// tabs) at the line's start, up to a blank, a carriage return or the line's
// end. What follows the field (a name, tags) does not count.
struct ListScan {
    std::string_view address;
    std::size_t matched = 0;  // bytes of the address that the field has matched so far
    std::size_t mark = 0;     // bytes of a byte-order mark read at the list's start; 3 once past it
    bool in_field = false;    // past the line's leading blanks
    bool skipping = false;    // the line cannot hold the address: on to its newline
    char last = '\n';         // the last byte read, a newline before any
};

// Reads the next `bytes` of the list; true once a line holds the address.
bool scan_list(ListScan& scan, std::string_view bytes);

// Whether the list's last line, which ends without a newline, holds it.
bool scan_end(const ListScan& scan);

struct ListOutcome {
    int error = 0;      // 0, or the errno of what failed; the list is as it was, unless cut_error says otherwise
    int cut_error = 0;  // the errno of a cut-back that failed: the list may end in part of the line
};

// Adds `address` (at most longest_list_address bytes, no newline) as a line
// of the list unless a line holds it already. Under the locks of the list's
// folder and of the list itself, it reads the list for the address and
// appends the line in one write: after a newline when the list's last byte
// is not one, so that both lines stay whole. A write that fails part way is
// cut back to the list's size under the lock. A list the run may read but
// not write is read, and refused only when it lacks the line.
ListOutcome add_to_list(std::string_view address);

// Tells on standard error why add_to_list failed.
void report_list_failure(const ListOutcome& outcome);
