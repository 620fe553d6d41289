#include "messages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

bool is_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 character at the start of `bytes`
// (`left` of them), with its code point in `*code`, or 0 when none starts
// there: a stray continuation byte, an overlong form, a surrogate, a code
// point past U+10FFFF, or a character cut short.
std::size_t utf8_character(const unsigned char* bytes, std::size_t left, char32_t* code) {
    const unsigned char lead = bytes[0];
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (left < length || bytes[1] < low || bytes[1] > high) return 0;
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (!is_continuation_byte(bytes[i])) return 0;
        c = c << 6 | (bytes[i] & 0x3F);
    }
    *code = c;
    return length;
}

// Characters that would move the cursor, retitle the window, clear the
// screen, end the line, or reorder the rest of a terminal's line (such as
// the link that parallel --tag puts before a title).
bool breaks_the_line(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || (code >= 0x2028 && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

std::size_t utf8_length(const char* bytes, std::size_t left) {
    char32_t code = 0;
    return utf8_character(reinterpret_cast<const unsigned char*>(bytes), left, &code);
}

std::size_t copy_printable(const char* from, std::size_t length, char* to) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(from);
    std::size_t out = 0;
    for (std::size_t i = 0; i < length;) {
        char32_t code = 0;
        const std::size_t character = utf8_character(bytes + i, length - i, &code);
        if (character == 0 || breaks_the_line(code)) {
            to[out++] = '?';
            i += character == 0 ? 1 : character;
        } else {
            std::memmove(to + out, from + i, character);
            out += character;
            i += character;
        }
    }
    return out;
}

void print_error(const char* format, ...) {
    char message[12 << 10];
    std::va_list arguments;
    va_start(arguments, format);
    const int formatted = std::vsnprintf(message, sizeof message - 1, format, arguments);
    va_end(arguments);
    if (formatted < 0) return;
    const std::size_t length = std::min(static_cast<std::size_t>(formatted), sizeof message - 2);
    // In place: the printable text is never longer.
    std::size_t out = copy_printable(message, length, message);
    message[out++] = '\n';
    for (std::size_t written = 0; written < out;) {
        const ssize_t n = write(STDERR_FILENO, message + written, out - written);
        if (n <= 0) return;  // nowhere left to tell it
        written += static_cast<std::size_t>(n);
    }
}
