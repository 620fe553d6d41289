// Helpers for the end-to-end tests: a real HTTP server on 127.0.0.1 in a
// thread of the test process, a scratch working folder, and the built
// programs run as child processes.
#pragma once

#include "cases.h"
#include "pages.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

struct RunResult {
    int status = -1;  // exit status, or 128 + signal number when killed
    std::string out;
    std::string err;
    long peak_resident_kib = 0;  // the child's largest resident set, as getrusage(2) gives it
};

// What SIGXFSZ does in the program under test: a shell leaves it at its
// default action, which ends a process that writes past its file-size limit.
enum class FileSizeSignal { default_action, ignored, blocked };

struct RunOptions {
    std::filesystem::path working_folder = ".";
    rlim_t address_space_limit = RLIM_INFINITY;
    rlim_t file_size_limit = RLIM_INFINITY;  // a write past it raises SIGXFSZ and fails with EFBIG
    FileSizeSignal file_size_signal = FileSizeSignal::default_action;
    mode_t umask = 022;                // the usual umask of a login shell
    std::vector<std::string> wrapper;  // e.g. valgrind and its options, put before the program
    std::string stdout_file;           // when set, standard output goes to this file instead
    bool close_stdin = false;          // start the program with standard input closed, not /dev/null
    bool close_stdout = false;         // start the program with standard output closed
    bool stdout_unread = false;        // standard output is a pipe whose reading end is closed
    bool ignore_sigpipe = false;       // otherwise SIGPIPE has its default action, as in a shell
    unsigned time_limit_seconds = 0;   // when set, SIGALRM ends a run that takes longer
    // SIGXCPU ends a run that uses more processor time than this, which a
    // busy machine does not stretch as it does the time on the clock.
    rlim_t processor_seconds_limit = RLIM_INFINITY;
    // NAME=value entries set for the program. The caller's proxy variables are
    // never passed on, so that loopback requests go straight to the test server.
    std::vector<std::string> environment;
};

// Runs `program` with `args`, waits for it and collects both streams
// (standard output is a pipe unless the options say otherwise). The program
// starts as a shell starts a command: every signal at its default action and
// none blocked, unless the options say otherwise.
RunResult run_program(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});

// Whether strace(1) can trace a program here, found out once. Where ptrace
// is refused (under another tracer, as under qemu-user, or a seccomp policy
// that forbids it) the tests that tamper with system calls skip themselves
// with this reason.
bool tracing_works();
inline const char* const tracing_refused = "strace cannot trace a program here: ptrace is refused";

// Puts strace(1) in front of the program, tampering with every `syscall`
// on the file at `path` as `injection` says (error=EIO, retval=0,
// delay_enter=MICROSECONDS, ...).
void tamper_with(RunOptions& options, const std::string& syscall, const std::string& injection,
                 const std::filesystem::path& path);

// Starts `server` listening on 127.0.0.1 on a free port in a thread of its own,
// counting the requests it receives; stops it on destruction. Plain HTTP by
// default; pass an httplib::SSLServer for HTTPS.
struct ServerThread {
    std::unique_ptr<httplib::Server> owned;
    httplib::Server& server;
    std::string scheme;
    std::thread thread;
    int port = 0;
    std::atomic<int> requests{0};
    std::mutex lock;
    std::string accepted;  // the Accept-Encoding of the last request

    explicit ServerThread(std::unique_ptr<httplib::Server> use = std::make_unique<httplib::Server>(),
                          std::string use_scheme = "http");
    ~ServerThread();
    void start();
    std::string url(const std::string& path) const;
    // The Accept-Encoding of the last request. The answers go out as the
    // handlers made them, never compressed by the server library.
    std::string accept_encoding();
};

// A fresh empty folder under the system's temporary folder, removed on destruction.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder();
    ~ScratchFolder();
};

std::string read_file(const std::filesystem::path& path);
// The lines of `text`, without their newlines.
std::vector<std::string> lines_of(const std::string& text);
void write_file(const std::filesystem::path& path, const std::string& contents);

// Waits until the process named `name` (by default the pellorin run) whose
// working folder is `folder` is seen inside system call `number` on `file`
// (flock while it waits for a lock, write while it waits for room), and
// returns its process id, or 0 once `running` has ended without it being
// seen there.
pid_t wait_until_in_call(std::future<RunResult>& running, const std::filesystem::path& folder, long number,
                         const std::filesystem::path& file, const std::string& name = "pellorin");

// A port on 127.0.0.1 where nothing listens.
int closed_port();

// An HTTPS server for 127.0.0.1 whose certificate nobody signed, made in
// `folder` (cert.pem, key.pem), not yet started: no run may trust it.
std::unique_ptr<ServerThread> untrusted_https_server(const std::filesystem::path& folder);

// Serves `body` as a response to GET `path`, handed out in pieces of `piece`
// bytes with chunked transfer encoding.
// Between pieces it waits `pause`, so that each reaches the client on its own.
void serve_in_pieces(httplib::Server& server, const std::string& path, std::string body, std::size_t piece,
                     std::chrono::microseconds pause = std::chrono::microseconds(0));

// Serves GET `path` with a Content-Length of `promised` bytes but sends only
// `body` (shorter), then drops the connection.
void serve_cut_short(httplib::Server& server, const std::string& path, std::string body, std::size_t promised);

// Serves GET `path` as a chunked stream of markup without markers that a
// client sees no end of: it stops only after 1 GiB, or once the client
// stops reading.
void serve_endless(httplib::Server& server, const std::string& path);

// What either program writes when the download fails with `code`.
inline std::string curl_error(CURLcode code) { return std::string("Error: ") + curl_easy_strerror(code) + "\n"; }

// What pellorin writes when the list file fails with `error`.
inline std::string list_error(int error) {
    return std::string("Error: could not write to ./rss/channels.txt: ") + std::strerror(error) + "\n";
}

// The programs under test.
inline const std::string pellorin_path = PELLORIN_PATH;
inline const std::string varnosk_path = VARNOSK_PATH;

// The usage messages, on standard error.
inline const std::string pellorin_usage = "how to use: (this program) (link to the youtube channel)\n";
inline const std::string varnosk_usage = "how to use: ./quembry (the youtube video link(\n";

// Either program, for the tests that run both the same way.
struct Program {
    const char* name;
    const std::string* path;
    const std::string* usage;
};

inline const Program both_programs[] = {{"pellorin", &pellorin_path, &pellorin_usage},
                                        {"varnosk", &varnosk_path, &varnosk_usage}};

using cases::PrintTo;

inline void PrintTo(FileSizeSignal signal, std::ostream* os) {
    *os << (signal == FileSizeSignal::default_action ? "SIGXFSZ_default"
            : signal == FileSizeSignal::ignored      ? "SIGXFSZ_ignored"
                                                     : "SIGXFSZ_blocked");
}
