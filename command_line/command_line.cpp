#include "command_line.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* notice =
    "Copyright (C) 2026 the pellorin and varnosk authors\n"
    "License MIT: you may use, change and share it; there is NO WARRANTY.\n";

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

int report_unknown_option(const char* program, std::string_view option) {
    std::fprintf(stderr, "%s: unknown option: %.*s; see %s --help\n", program, static_cast<int>(option.size()),
                 option.data(), program);
    return 1;
}

}  // namespace

int answer_option(const char* program, std::string_view option, const char* help) {
    if (option == "--help" || option == "-h") {
        return finish_output(std::fputs(help, stdout) != EOF);
    }
    if (option == "--version") {
        return finish_output(print_version(program));
    }
    return report_unknown_option(program, option);
}

int read_command_line(int argc, char** argv, const ProgramText& program, const char** link, int* choice) {
    *link = nullptr;
    *choice = -1;
    int links = 0;
    bool misplaced = false;    // a second choice, or one after the link
    bool lone_option = false;  // --help or --version among other arguments
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!argument.starts_with('-')) {
            *link = argv[i];
            ++links;
            continue;
        }
        const auto named = std::find(program.choices.begin(), program.choices.end(), argument);
        if (named != program.choices.end()) {
            misplaced = misplaced || *choice >= 0 || links > 0;
            *choice = static_cast<int>(named - program.choices.begin());
        } else if (argument == "--help" || argument == "-h" || argument == "--version") {
            lone_option = true;
        } else {
            return report_unknown_option(program.name, argument);
        }
    }
    if (misplaced) {
        std::fprintf(stderr, "%s: give at most one of %s, before the link; see %s --help\n", program.name,
                     program.choices_named, program.name);
        return 1;
    }
    if (*choice >= 0 && (links != 1 || lone_option)) {
        const std::string_view named = program.choices[static_cast<std::size_t>(*choice)];
        std::fprintf(stderr, "%s: %.*s takes one link; see %s --help\n", program.name, static_cast<int>(named.size()),
                     named.data(), program.name);
        return 1;
    }
    if (links != 1 || lone_option) {
        std::fputs(program.usage, stderr);
        return 1;
    }
    return -1;
}

bool start_run(int argc, char** argv, const ProgramText& program, ResponseBuffer* page, int* status, int* choice) {
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (argc == 2 && first.starts_with('-') &&
        std::find(program.choices.begin(), program.choices.end(), first) == program.choices.end()) {
        *status = answer_option(program.name, first, program.help);
        return false;
    }
    const char* link = nullptr;
    int chosen = -1;
    if ((*status = read_command_line(argc, argv, program, &link, &chosen)) >= 0) {
        return false;
    }
    if (choice != nullptr) {
        *choice = chosen;
    }
    if (!download_page(link, page)) {
        *status = 255;
        return false;
    }
    *status = 0;
    return true;
}

int finish_output(bool printed) {
    // As coreutils' close_stdout: a write that failed inside a flush the
    // program never sees still leaves the stream's error flag set, and the
    // close can be the first to report an error (NFS, some FUSE systems).
    if (printed && std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && std::fclose(stdout) == 0) {
        return 0;
    }
    std::fprintf(stderr, "Error: could not write to standard output: %s\n", std::strerror(errno));
    return 1;
}
