// What the programs write for people to read: text made fit for one line of
// a terminal, and their own error messages.
#pragma once

#include <cstddef>

// Length of the well-formed UTF-8 character at the start of `bytes`
// (`left` of them), or 0 when none starts there: a stray continuation byte,
// an overlong form, a surrogate, a code point past U+10FFFF, or a character
// cut short.
std::size_t utf8_length(const char* bytes, std::size_t left);

// Copies `length` bytes of text into `to` as they are, but for a '?' in
// place of each character that could break or reorder a terminal's line (C0
// and C1 controls, DEL, U+2028 and U+2029, the bidirectional embeddings,
// overrides and isolates) and of each byte that is not part of a
// well-formed UTF-8 character. Returns the length copied, which is `length`
// or less.
std::size_t copy_printable(const char* from, std::size_t length, char* to);

// Writes the message that `format` and what follows make (as printf), with
// the '?' of copy_printable in place of what it replaces, and a newline, in
// one write to standard error. What a message echoes of its input (an
// argument, a folder's name) cannot drive the terminal. A message longer
// than 12 KiB is cut there.
[[gnu::format(printf, 1, 2)]] void print_error(const char* format, ...);
