// How both programs start (the options they answer without a download,
// the argument count, the download), and how a run ends whose answer goes to
// standard output.
#pragma once

#include "download.h"

#include <span>
#include <string_view>

// What a program says of itself.
struct ProgramText {
    const char* name;
    const char* help;   // --help and -h, on standard output
    const char* usage;  // a wrong argument count, on standard error
    // The options that may come before the link, at most one of them, and
    // how a message names them all ("--videos, --shorts and --live").
    std::span<const std::string_view> choices = {};
    const char* choices_named = "";
};

// The steps both programs take before their search: an option answered
// (answer_option), the command line checked (read_command_line), the page
// downloaded. Returns true when the page is in `page`, whose block the
// caller then frees once, and `*choice` is the index of the option given
// before the link among program.choices, or -1; otherwise false, with
// nothing left to free and `*status` the run's exit status (255 for a failed
// download).
bool start_run(int argc, char** argv, const ProgramText& program, ResponseBuffer* page, int* status,
               int* choice = nullptr);

// Checks a command line that is not a lone option: [CHOICE] LINK. Returns -1
// with `*link` and `*choice` set when it is one; otherwise writes why on
// standard error (the usage message for a wrong argument count without
// options) and returns 1, the status of a wrong use.
int read_command_line(int argc, char** argv, const ProgramText& program, const char** link, int* choice);

// Answers `option`, a lone argument that begins with '-' (a link never
// does): the help or the version on standard output, or, for anything else,
// the unknown option on standard error. Returns the run's exit status.
int answer_option(const char* program, std::string_view option, const char* help);

// The status of a run that printed its answer: 0 once the answer reached
// standard output and standard output closed without an error, 1 (after the
// reason on standard error) when it did not. A full disk, a closed standard
// output, a pipe that nobody reads when SIGPIPE is ignored (by default that
// signal ends the run, as it does any filter in a pipeline) or a failed close
// must not end the run as a success.
int finish_output(bool printed);
