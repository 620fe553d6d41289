// What both programs answer without a download (--help, -h, --version and
// unknown options), and how a run ends whose answer goes to standard output.
#pragma once

#include <string_view>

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
