#include "support.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void append_from(int fd, std::string& to, bool& open) {
    char chunk[65536];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
        to.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
        open = false;
    }
}

// The variables that libcurl takes a proxy from.
bool names_a_proxy(std::string_view entry) {
    static const std::string_view proxy_variables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                                       "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY",
                                                       "ftp_proxy",  "FTP_PROXY"};
    const std::string_view name = entry.substr(0, entry.find('='));
    return std::find(std::begin(proxy_variables), std::end(proxy_variables), name) != std::end(proxy_variables);
}

// The environment a program under test starts with: the caller's, without
// its proxy variables, with `extra` set on top.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const auto named_in_extra = [&](const std::string& set) {
            return text.substr(0, text.find('=') + 1) == set.substr(0, set.find('=') + 1);
        };
        if (!names_a_proxy(text) && std::none_of(extra.begin(), extra.end(), named_in_extra)) {
            entries.emplace_back(text);
        }
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> command = options.wrapper;
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = environment_with(options.environment);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // Close-on-exec, like the pipes: only the copies on 0, 1 and 2 stay.
        const int out =
            options.stdout_file.empty() ? out_pipe[1] : open(options.stdout_file.c_str(), O_WRONLY | O_CLOEXEC);
        dup2(out, STDOUT_FILENO);
        if (options.close_stdout) close(STDOUT_FILENO);
        int unread[2];
        if (options.stdout_unread && pipe2(unread, O_CLOEXEC) == 0) {
            close(unread[0]);
            dup2(unread[1], STDOUT_FILENO);
        }
        dup2(err_pipe[1], STDERR_FILENO);
        // Ignored and blocked signals stay so across exec, and this process
        // may ignore some (SIGPIPE for its servers) or have inherited them so
        // from whatever started the tests.
        for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
        sigset_t blocked;
        sigemptyset(&blocked);
        if (options.file_size_signal == FileSizeSignal::blocked) sigaddset(&blocked, SIGXFSZ);
        sigprocmask(SIG_SETMASK, &blocked, nullptr);
        if (options.file_size_signal == FileSizeSignal::ignored) signal(SIGXFSZ, SIG_IGN);
        if (options.ignore_sigpipe) signal(SIGPIPE, SIG_IGN);
        umask(options.umask);
        if (options.time_limit_seconds != 0) alarm(options.time_limit_seconds);  // kept across exec
        const int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
        dup2(devnull, STDIN_FILENO);
        if (options.close_stdin) close(STDIN_FILENO);
        if (chdir(options.working_folder.c_str()) != 0) _exit(120);
        if (options.address_space_limit != RLIM_INFINITY) {
            const rlimit limit{options.address_space_limit, options.address_space_limit};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(121);
        }
        if (options.file_size_limit != RLIM_INFINITY) {
            const rlimit limit{options.file_size_limit, options.file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(121);
        }
        if (options.processor_seconds_limit != RLIM_INFINITY) {
            const rlimit limit{options.processor_seconds_limit, options.processor_seconds_limit};
            if (setrlimit(RLIMIT_CPU, &limit) != 0) _exit(121);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(122);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);

    RunResult result;
    bool out_open = true;
    bool err_open = true;
    while (out_open || err_open) {
        pollfd fds[2] = {{out_open ? out_pipe[0] : -1, POLLIN, 0}, {err_open ? err_pipe[0] : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) append_from(out_pipe[0], result.out, out_open);
        if (fds[1].revents != 0) append_from(err_pipe[0], result.err, err_open);
    }
    close(out_pipe[0]);
    close(err_pipe[0]);

    int wait_status = 0;
    rusage usage{};
    while (wait4(child, &wait_status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.peak_resident_kib = usage.ru_maxrss;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return result;
}

bool tracing_works() {
    static const bool works = run_program("/usr/bin/strace", {"-f", "-qq", "-o", "/dev/null", "/bin/true"}).status == 0;
    return works;
}

void tamper_with(RunOptions& options, const std::string& syscall, const std::string& injection,
                 const std::filesystem::path& path) {
    // A path given as the program spells it would otherwise add a line
    // about what it resolved to.
    options.wrapper = {"/usr/bin/strace",
                       "-f",
                       "--quiet=attach,personality,exit,path-resolution",
                       "-o",
                       "/dev/null",
                       "-P",
                       path.string(),
                       "-e",
                       "trace=" + syscall,
                       "-e",
                       "inject=" + syscall + ":" + injection};
#ifdef SANITIZED_BUILD
    // The sanitizers' leak check at exit cannot run under a tracer.
    options.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
}

ServerThread::ServerThread(std::unique_ptr<httplib::Server> use, std::string use_scheme)
    : owned(std::move(use)), server(*owned), scheme(std::move(use_scheme)) {
    // Counted before the answer goes out: the logger runs only after it is
    // sent, by which time the program under test may have ended and been checked.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        ++requests;
        // The programs ask for every encoding, and the server library would
        // compress each text answer for them, at brotli's slowest setting and
        // on top of an encoding a test set itself: it costs the tests far more
        // than the decoding proves. So the answers go out as the tests made
        // them, and the encodings asked for are kept here. (The library's
        // request is its own, not a constant, behind this reference.)
        auto& headers = const_cast<httplib::Request&>(request).headers;
        {
            std::lock_guard<std::mutex> hold(lock);
            accepted = request.get_header_value("Accept-Encoding");
        }
        headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

ServerThread::~ServerThread() {
    server.stop();
    if (thread.joinable()) thread.join();
}

std::string ServerThread::accept_encoding() {
    std::lock_guard<std::mutex> hold(lock);
    return accepted;
}

void ServerThread::start() {
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("could not bind the test server");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string ServerThread::url(const std::string& path) const {
    return scheme + "://127.0.0.1:" + std::to_string(port) + path;
}

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void write_file(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

std::unique_ptr<ServerThread> untrusted_https_server(const std::filesystem::path& folder) {
    const std::filesystem::path cert = folder / "cert.pem";
    const std::filesystem::path key = folder / "key.pem";
    const RunResult made = run_program(
        "/usr/bin/openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                             "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key.string(), "-out", cert.string()});
    EXPECT_EQ(made.status, 0) << made.err;
    auto secure =
        std::make_unique<ServerThread>(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()), "https");
    EXPECT_TRUE(secure->server.is_valid());
    return secure;
}

int closed_port() {
    // Bound but never listened on, and kept so until the tests end: connections
    // are refused, and no server of a test running alongside can take the port.
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(sock, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(sock, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

void serve_in_pieces(httplib::Server& server, const std::string& path, std::string body, std::size_t piece,
                     std::chrono::microseconds pause) {
    server.Get(path, [body = std::move(body), piece, pause](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "text/html", [&body, piece, pause](std::size_t offset, httplib::DataSink& sink) {
                if (offset < body.size()) {
                    if (offset > 0 && pause.count() > 0) std::this_thread::sleep_for(pause);
                    sink.write(body.data() + offset, std::min(piece, body.size() - offset));
                } else {
                    sink.done();
                }
                return true;
            });
    });
}

void serve_cut_short(httplib::Server& server, const std::string& path, std::string body, std::size_t promised) {
    server.Get(path, [body = std::move(body), promised](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(promised, "text/html",
                                      [&body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          if (offset < body.size()) {
                                              sink.write(body.data() + offset, body.size() - offset);
                                              return true;
                                          }
                                          return false;  // httplib closes the connection mid-body
                                      });
    });
}

void serve_endless(httplib::Server& server, const std::string& path) {
    server.Get(path, [block = filler_page(1 << 20)](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/html", [&block](std::size_t offset, httplib::DataSink& sink) {
            // Bounded all the same, so that a client that never stops cannot keep the test going.
            if (offset >= std::size_t{1} << 30) return false;
            return sink.write(block.data(), block.size());
        });
    });
}

// Whether process `pid` is inside system call `number` on descriptor of
// `file` (its first argument), as /proc/PID/syscall tells.
namespace {
bool in_call_on(pid_t pid, long number, const std::filesystem::path& file) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::istringstream call(read_file(proc + "/syscall"));
    long in = -1;
    std::string fd;
    if (!(call >> in >> fd) || in != number) return false;
    std::error_code ignored;
    return std::filesystem::read_symlink(proc + "/fd/" + std::to_string(std::stoul(fd, nullptr, 16)), ignored) == file;
}

// The process named `name` whose working folder is `folder`, or 0.
pid_t process_in(const std::string& name, const std::filesystem::path& folder) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (read_file(entry.path() / "comm") == name + "\n" &&
            std::filesystem::read_symlink(entry.path() / "cwd", ignored) == folder)
            return static_cast<pid_t>(std::stol(pid));
    }
    return 0;
}

}  // namespace

pid_t wait_until_in_call(std::future<RunResult>& running, const std::filesystem::path& folder, long number,
                         const std::filesystem::path& file, const std::string& name) {
    const std::filesystem::path target = std::filesystem::canonical(file);
    pid_t pid = 0;
    while (running.wait_for(std::chrono::milliseconds(2)) == std::future_status::timeout) {
        if (pid == 0) pid = process_in(name, folder);
        if (pid != 0 && in_call_on(pid, number, target)) return pid;
    }
    return 0;
}
