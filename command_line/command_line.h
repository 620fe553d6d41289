// How both programs read their command line (the options they answer
// without a download, a wrong use, the link), and how a run ends whose
// answer goes to standard output.
#pragma once

#include <span>
#include <string_view>

// What a program says of itself.
struct ProgramText {
    const char* name;
    const char* help;   // --help and -h, on standard output
    const char* usage;  // a wrong argument count, on standard error, without its newline
    // The options that may come before the link, at most one of them.
    std::span<const std::string_view> choices = {};
};

struct CommandLine {
    int status = -1;             // the run's exit status when it ends here, or -1 to go on
    const char* link = nullptr;  // when it goes on
    int choice = -1;             // the index in ProgramText::choices of the one given, or -1
};

// Reads `[CHOICE] [--] LINK`, or one of --help, -h and --version given
// alone, which it answers on standard output. Anything else is a wrong use,
// told on standard error with status 1: an unknown option (an argument
// that begins with '-' before a "--"), --help, -h or --version among other
// arguments, a second choice or one after the link, a choice without one
// link, and, without any option, a count of links other than one (the usage
// message).
CommandLine read_command_line(int argc, char** argv, const ProgramText& program);

// The status of a run that printed its answer: 0 once the answer reached
// standard output and standard output closed without an error, 1 (after the
// reason on standard error) when it did not. A full disk, a closed standard
// output, a pipe that nobody reads when SIGPIPE is ignored (by default that
// signal ends the run, as it does any filter in a pipeline) or a failed close
// must not end the run as a success.
int finish_output(bool printed);
