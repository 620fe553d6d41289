// pellorin LINK: appends the feed address found in a channel page, or that of
// the channel that published a video, to ./rss/channels.txt.
#include "command_line.h"
#include "download.h"
#include "feed_address.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr std::size_t longest_line = sizeof(FeedLine::text);
constexpr const char* list_file_path = "./rss/channels.txt";
constexpr const char* list_folder = "./rss";
constexpr std::size_t shortest_channel_page = 5000;
// Before the link, one of these asks for a channel's uploads of one kind,
// in the order of Uploads after its whole feed.
constexpr std::string_view kind_options[] = {"--videos", "--shorts", "--live"};
constexpr const char* usage = "how to use: (this program) (link to the youtube channel)\n";
constexpr const char* help =
    "Usage: pellorin [--videos | --shorts | --live] LINK\n"
    "  or:  pellorin -h | --help\n"
    "  or:  pellorin --version\n"
    "\n"
    "Downloads the YouTube channel page at LINK and appends the channel's RSS\n"
    "feed address, as one line, to ./rss/channels.txt, unless the list holds\n"
    "it already. For a video's LINK it appends the feed of the channel that\n"
    "published the video; for a playlist's, the playlist's feed.\n"
    "\n"
    "  --videos   the feed of the channel's videos alone, without shorts and\n"
    "             live streams\n"
    "  --shorts   the feed of the channel's shorts alone\n"
    "  --live     the feed of the channel's live streams alone\n"
    "\n"
    "Exit status:\n"
    "  0    the address was appended, or the page holds none\n"
    "  1    wrong use, a channel that does not exist, or a list not written\n"
    "  255  the download failed, or the page passed 64 MiB\n"
    "\n"
    "See pellorin(1) for the whole reference: man pellorin\n";

// How often the list is opened again when another program replaced it
// while this run waited for the lock.
constexpr int most_opens = 8;

// Whether the list's path still names the file that `opened` describes.
// Another program that held the lock may have replaced the file meanwhile
// (sed -i, mv, an editor that saves by renaming) or removed it.
bool still_named(const struct stat& opened) {
    struct stat named {};
    return stat(list_file_path, &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Opens the list, which `opened` describes, a second time to read it from
// its start. Returns 0 with `*reader` the descriptor, or -1 when the run may
// write the list but not read it; EAGAIN when the path names another file
// by now or none; or the errno of what failed.
int open_reader(const struct stat& opened, int* reader) {
    *reader = open(list_file_path, O_RDONLY | O_CLOEXEC);
    if (*reader < 0) {
        return errno == EACCES ? 0 : errno == ENOENT ? EAGAIN : errno;
    }
    struct stat named {};
    if (fstat(*reader, &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        close(*reader);
        *reader = -1;
        return EAGAIN;
    }
    return 0;
}

// Opens the list file for appending and takes its lock, and returns 0 or the
// errno of what failed. On success `*list` is the descriptor, `*locked` tells
// whether the file system took the lock, `*opened` describes the file as it
// is under the lock, and `*reader` is a descriptor that reads the same file
// from its start, or -1 for a FIFO or a device, or a list that the run may
// not read.
int open_list(int* list, bool* locked, struct stat* opened, int* reader) {
    for (int tries = 0; tries < most_opens; ++tries) {
        // Without O_NONBLOCK, opening a FIFO that nobody reads would wait
        // forever; with it, that open fails with ENXIO. Writes block again
        // once it is open.
        const int fd = open(list_file_path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            return errno;
        }
        int error = 0;
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
            error = errno;
        }
        *locked = false;
        if (error == 0) {
            *locked = flock(fd, LOCK_EX) == 0;
            if (!*locked && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) {
                error = errno;
            }
        }
        if (error == 0 && fstat(fd, opened) != 0) {
            error = errno;
        }
        *reader = -1;
        if (error == 0 && still_named(*opened)) {
            error = S_ISREG(opened->st_mode) ? open_reader(*opened, reader) : 0;
            if (error == 0) {
                *list = fd;
                return 0;
            }
            if (error == EAGAIN) {
                error = 0;  // replaced or removed in between: open it again
            }
        }
        close(fd);
        if (error != 0) {
            return error;
        }
    }
    return EAGAIN;  // replaced each time: a later run may try again
}

// Whether the list, read from `fd` to its end, holds `line` (which ends in
// its newline) as one of its lines; a last line without its newline counts
// too. Returns 0 or the errno of a failed read. The list is read as a
// stream with a newline before its start and after its end, in blocks that
// keep the last bytes of the one before, so that a line across two blocks
// is found.
int holds_line(int fd, const char* line, std::size_t length, bool* held) {
    *held = false;
    char block[65536 + longest_line];
    std::size_t kept = 1;
    block[0] = '\n';
    for (bool end = false; !end;) {
        const ssize_t n = read(fd, block + kept, sizeof block - kept - 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        std::size_t filled = kept + static_cast<std::size_t>(n);
        end = n == 0;
        if (end) {
            block[filled++] = '\n';
        }
        for (std::size_t from = 1; from < filled;) {
            const void* hit = memmem(block + from, filled - from, line, length);
            if (hit == nullptr) {
                break;
            }
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - block);
            if (block[at - 1] == '\n') {
                *held = true;
                return 0;
            }
            from = at + 1;
        }
        // The newline before a line and all but the line's last byte, copied
        // through a block of their own: the two ranges may overlap, and
        // valgrind reports the fortified memmove as an overlapping memcpy.
        char tail[longest_line];
        kept = std::min(filled, length);
        std::memcpy(tail, block + filled - kept, kept);
        std::memcpy(block, tail, kept);
    }
    return 0;
}

// Writes `text` as one word of a shell's command line: as it is when it holds
// only characters that no shell reads specially, otherwise in single quotes.
void print_shell_word(const char* text) {
    if (text[std::strspn(text, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+,:@%")] == '\0') {
        std::fputs(text, stderr);
        return;
    }
    std::fputc('\'', stderr);
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\'') {
            std::fputs("'\\''", stderr);  // ends the quotes, a quoted quote, quotes again
        } else {
            std::fputc(*c, stderr);
        }
    }
    std::fputc('\'', stderr);
}

// The list's folder is missing: says which, whole, and how to make it. A run
// from cron or a script starts in another folder than the user's shell, where
// a bare "mkdir rss" would start a second list.
void print_missing_folder_hint() {
    char folder[PATH_MAX + sizeof "/rss"];
    if (getcwd(folder, PATH_MAX) == nullptr) {
        std::fputs("The folder ./rss is missing: mkdir rss makes it\n", stderr);
        return;
    }
    std::strcat(folder, std::strcmp(folder, "/") == 0 ? "rss" : "/rss");
    std::fprintf(stderr, "The folder %s is missing: mkdir ", folder);
    print_shell_word(folder);
    std::fputs(" makes it\n", stderr);
}

// Appends `line` to the list file, whole or not at all, and returns 0 or the
// errno of what failed; `*cut_error` is the errno of a cut-back that failed
// too, after which the list may end in part of the line, or 0. Many runs may
// append at once: under an exclusive lock each line goes in one write, and a
// write that fails part way is cut off again, back to the size seen under
// the lock, so that no later line is glued onto a broken one. Where the file
// system has no locks, the line is still one write on an appending
// descriptor, but nothing is cut off: without the lock that could cut another
// run's line. The list is still read first, but two runs at once may both
// find the line missing there, and both append it.
int append_line(const char* line, std::size_t length, int* cut_error) {
    *cut_error = 0;
    // A write past a file-size limit (ulimit -f, LimitFSIZE=) raises SIGXFSZ,
    // whose default action would end the run before the cut-back. Ignored, it
    // only makes the write fail with EFBIG, which is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    int list = -1;
    int reader = -1;
    bool locked = false;
    struct stat before {};
    int error = open_list(&list, &locked, &before, &reader);
    if (error != 0) {
        return error;
    }
    // A channel already in the list is not added again. Under the lock no
    // other run can add it meanwhile.
    if (reader >= 0) {
        bool held = false;
        error = holds_line(reader, line, length, &held);
        close(reader);
        if (error != 0 || held) {
            close(list);
            return error;
        }
    }
    // A signal that ends the run (timeout(1) and parallel --timeout send
    // SIGTERM) must not come between a part of the line and its cut-back:
    // blocked, it takes effect once the line is whole or cut back and the
    // list closed. Only SIGKILL and SIGSTOP cannot be blocked. The signals
    // that a fault raises stay unblocked: one raised while blocked leaves the
    // process in a state that POSIX leaves undefined. A FIFO or a device gets
    // the line in one write of less than PIPE_BUF, which no signal splits,
    // and a run that waits for a slow reader stays one that timeout(1) can end.
    const bool regular = S_ISREG(before.st_mode);
    sigset_t previous;
    if (regular) {
        sigset_t ending;
        sigfillset(&ending);
        for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
            sigdelset(&ending, fault);
        }
        sigprocmask(SIG_BLOCK, &ending, &previous);
    }
    std::size_t written = 0;
    while (written < length) {
        // The whole line goes in one write. A short write means the file can
        // take no more: the next write fails at once and names the reason,
        // and the cut-back follows it straight away.
        const ssize_t n = write(list, line + written, length - written);
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (error != 0 && written > 0 && locked && regular && ftruncate(list, before.st_size) != 0) {
        *cut_error = errno;  // an append-only file (chattr +a) refuses it, NFS may fail it
    }
    if (close(list) != 0 && error == 0) {
        error = errno;
    }
    if (regular) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
    return error;
}
}  // namespace

int main(int argc, char** argv) {
    ResponseBuffer page;
    int status = 0;
    int choice = -1;
    if (!start_run(argc, argv, {"pellorin", help, usage, kind_options, "--videos, --shorts and --live"}, &page, &status,
                   &choice)) {
        return status;
    }
    const Uploads uploads = choice < 0 ? Uploads::all : static_cast<Uploads>(choice + 1);
    const std::string_view text = page_text(page);
    const bool exists = text.size() >= shortest_channel_page;
    const std::string_view id = exists ? find_feed_id(text) : std::string_view();
    const bool playlist = id.starts_with("PL");
    const std::optional<FeedLine> line =
        id.empty() || (playlist && uploads != Uploads::all) ? std::nullopt : std::optional(feed_line(id, uploads));
    std::free(page.bytes);
    if (!exists) {
        std::fputs("That YouTube Channel does not exist\n", stderr);
        std::exit(1);
    }
    if (playlist && uploads != Uploads::all) {
        std::fprintf(stderr, "pellorin: %s applies to a channel, and the link is a playlist's; see pellorin --help\n",
                     kind_options[static_cast<std::size_t>(choice)].data());
        return 1;
    }
    if (!line) {
        return 0;
    }

    int cut_error = 0;
    const int write_error = append_line(line->text.data(), line->length, &cut_error);
    if (write_error != 0) {
        std::fprintf(stderr, "Error: could not write to %s: %s\n", list_file_path, std::strerror(write_error));
        struct stat folder {};
        if (write_error == ENOENT && lstat(list_folder, &folder) != 0 && errno == ENOENT) {
            print_missing_folder_hint();
        }
        if (cut_error != 0) {
            std::fprintf(stderr, "Error: could not cut %s back: %s; it may now end in part of a line\n", list_file_path,
                         std::strerror(cut_error));
        }
        return 1;
    }
    return 0;
}
