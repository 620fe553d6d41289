#include "command_line.h"

#include "messages.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* notice =
    "Copyright (C) 2026 the pellorin and varnosk authors\n"
    "License MIT: you may use, change and share it; there is NO WARRANTY.\n";

// The options that a program answers alone, without a link.
constexpr std::string_view lone_options[] = {"--help", "-h", "--version"};

// The version lines: this program's, then each library's in the same form.
bool print_version(const char* program) {
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    if (std::printf("%s %s\nlibcurl %s\n", program, PROGRAM_VERSION, curl->version) < 0) {
        return false;
    }
    if (curl->ssl_version != nullptr) {
        // libcurl names it as "OpenSSL/3.0.22"; the line says "OpenSSL 3.0.22".
        const char* tls = curl->ssl_version;
        const char* slash = std::strchr(tls, '/');
        const int name = slash != nullptr ? static_cast<int>(slash - tls) : static_cast<int>(std::strlen(tls));
        if (std::printf("%.*s%s%s\n", name, tls, slash != nullptr ? " " : "", slash != nullptr ? slash + 1 : "") < 0) {
            return false;
        }
    }
    return std::fputs(notice, stdout) != EOF;
}

// Tells a wrong use that names an argument, then where the help is, and
// returns its status.
int wrong_use(const char* program, const char* before, std::string_view named, const char* after) {
    print_error("%s: %s%.*s%s; see %s --help", program, before, static_cast<int>(named.size()), named.data(), after,
                program);
    return 1;
}

// "--videos, --shorts and --live".
void name_choices(std::span<const std::string_view> choices, char* to, std::size_t room) {
    std::size_t used = 0;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const char* const joint = i == 0 ? "" : i + 1 == choices.size() ? " and " : ", ";
        const int n = std::snprintf(to + used, room - used, "%s%.*s", joint, static_cast<int>(choices[i].size()),
                                    choices[i].data());
        used = std::min(room - 1, used + static_cast<std::size_t>(std::max(n, 0)));
    }
}

}  // namespace

CommandLine read_command_line(int argc, char** argv, const ProgramText& program) {
    CommandLine command;
    int links = 0;
    bool misplaced = false;        // a second choice, or one after the link
    std::string_view lone_option;  // the first of lone_options given
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (options_ended || !argument.starts_with('-')) {
            command.link = argv[i];
            ++links;
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        const auto chosen = std::find(program.choices.begin(), program.choices.end(), argument);
        if (chosen != program.choices.end()) {
            misplaced = misplaced || command.choice >= 0 || links > 0;
            command.choice = static_cast<int>(chosen - program.choices.begin());
        } else if (std::find(std::begin(lone_options), std::end(lone_options), argument) != std::end(lone_options)) {
            lone_option = lone_option.empty() ? argument : lone_option;
        } else {
            command.status = wrong_use(program.name, "unknown option: ", argument, "");
            return command;
        }
    }
    if (!lone_option.empty() && argc == 2) {
        command.status = finish_output(lone_option == "--version" ? print_version(program.name)
                                                                  : std::fputs(program.help, stdout) != EOF);
    } else if (!lone_option.empty()) {
        command.status = wrong_use(program.name, "", lone_option, " takes no other argument");
    } else if (misplaced) {
        char named[256] = "";
        name_choices(program.choices, named, sizeof named);
        print_error("%s: give at most one of %s, before the link; see %s --help", program.name, named, program.name);
        command.status = 1;
    } else if (command.choice >= 0 && links != 1) {
        command.status =
            wrong_use(program.name, "", program.choices[static_cast<std::size_t>(command.choice)], " takes one link");
    } else if (links != 1) {
        print_error("%s", program.usage);
        command.status = 1;
    }
    return command;
}

int finish_output(bool printed) {
    // As coreutils' close_stdout: a write that failed inside a flush the
    // program never sees still leaves the stream's error flag set, and the
    // close can be the first to report an error (NFS, some FUSE systems).
    if (printed && std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && std::fclose(stdout) == 0) {
        return 0;
    }
    print_error("Error: could not write to standard output: %s", std::strerror(errno));
    return 1;
}
