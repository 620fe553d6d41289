#include "command_line.h"

#include <curl/curl.h>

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

}  // namespace

int answer_option(const char* program, std::string_view option, const char* help, const char* usage) {
    if (option == "--help" || option == "-h") {
        return finish_output(std::fputs(help, stdout) != EOF);
    }
    if (option == "--version") {
        return finish_output(print_version(program));
    }
    std::fprintf(stderr, "%s: unknown option: %.*s\n", program, static_cast<int>(option.size()), option.data());
    std::fputs(usage, stderr);
    return 1;
}

bool start_run(int argc, char** argv, const ProgramText& program, ResponseBuffer* page, int* status) {
    if (argc == 2 && argv[1][0] == '-') {
        *status = answer_option(program.name, argv[1], program.help, program.usage);
        return false;
    }
    if (argc != 2) {
        std::fputs(program.usage, stderr);
        *status = 1;
        return false;
    }
    if (!download_page(argv[1], page)) {
        *status = 255;
        return false;
    }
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
