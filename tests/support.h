// Helpers for the end-to-end tests: a real HTTP server on 127.0.0.1 in a
// thread of the test process, a scratch working folder, and the built
// programs run as child processes.
#pragma once

#include "pages.h"

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

struct RunResult {
    int status = -1;  // exit status, or 128 + signal number when killed
    std::string out;
    std::string err;
};

struct RunOptions {
    std::filesystem::path working_folder = ".";
    rlim_t address_space_limit = RLIM_INFINITY;
    std::vector<std::string> wrapper;  // e.g. valgrind and its options, put before the program
    std::string stdout_file;            // when set, standard output goes to this file instead
};

// Runs `program` with `args`, waits for it and collects both streams.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// Starts `server` listening on 127.0.0.1 on a free port in a thread of its own,
// counting the requests it receives; stops it on destruction.
struct ServerThread {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<int> requests{0};

    ServerThread();
    ~ServerThread();
    void start();
    std::string url(const std::string& path) const;
};

// A fresh empty folder under the system's temporary folder, removed on destruction.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder();
    ~ScratchFolder();
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& contents);

// A port on 127.0.0.1 where nothing listens.
int closed_port();

// Serves `body` as a response to GET `path`, handed out in pieces of `piece`
// bytes with chunked transfer encoding.
void serve_in_pieces(httplib::Server& server, const std::string& path, std::string body, std::size_t piece);

// The programs under test.
inline const std::string pellorin_path = PELLORIN_PATH;
inline const std::string varnosk_path = VARNOSK_PATH;
