// How both programs start (the options they answer without a download,
// the argument count, the download), and how a run ends whose answer goes to
// standard output.
#pragma once

#include "download.h"

#include <string_view>

// What a program says of itself.
struct ProgramText {
    const char* name;
    const char* help;   // --help and -h, on standard output
    const char* usage;  // a wrong argument count, on standard error
};

// The steps both programs take before their search: an option answered
// (answer_option), the argument count checked (the usage message and status
// 1 unless there is exactly one argument), the page downloaded. Returns true
// when the page is in `page`, whose block the caller then frees once;
// otherwise false, with nothing left to free and `*status` the run's exit
// status (255 for a failed download).
bool start_run(int argc, char** argv, const ProgramText& program, ResponseBuffer* page, int* status);

// Answers `option`, an argument that begins with '-' (a link never does):
// the help or the version on standard output, or, for anything else, the
// unknown option and the usage message on standard error. Returns the run's
// exit status.
int answer_option(const char* program, std::string_view option, const char* help, const char* usage);

// The status of a run that printed its answer: 0 once the answer reached
// standard output and standard output closed without an error, 1 (after the
// reason on standard error) when it did not. A full disk, a closed standard
// output, a pipe that nobody reads when SIGPIPE is ignored (by default that
// signal ends the run, as it does any filter in a pipeline) or a failed close
// must not end the run as a success.
int finish_output(bool printed);
