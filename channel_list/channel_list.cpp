#include "channel_list.h"

#include "messages.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* list_path = "./rss/channels.txt";
constexpr const char* list_folder = "./rss";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// How often the list is opened again when another program replaced it
// while this run waited for its lock.
constexpr int most_opens = 8;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Takes the exclusive lock of `fd`. A file system without locks (ENOLCK,
// EOPNOTSUPP, EINVAL) is no error: `*locked` is false then.
int lock(int fd, bool* locked) {
    *locked = flock(fd, LOCK_EX) == 0;
    return *locked || errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL ? 0 : errno;
}

bool may_not_write(int error) { return error == EACCES || error == EPERM || error == EROFS; }

struct OpenList {
    int fd = -1;
    bool locked = false;
    bool readable = false;
    int refused = 0;  // the errno that refused writing, for a list opened to be read alone
    struct stat opened {};
};

// Opens a list that exists but refused to be opened for reading and
// writing with `refused`: for reading alone, else for appending alone.
int open_in_part(int refused, OpenList* list) {
    list->fd = open(list_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (list->fd >= 0) {
        list->refused = refused;
        return 0;
    }
    if (errno == EACCES) {
        list->fd = open(list_path, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    }
    return list->fd >= 0 ? 0 : errno == ENOENT ? EAGAIN : errno == EACCES ? refused : errno;
}

// Opens the list, creating it when missing, and takes its lock; returns 0
// with `*list` filled in, or the errno of what failed.
int open_list(OpenList* list) {
    for (int tries = 0; tries < most_opens; ++tries) {
        // A FIFO opened for reading too would have a reader of its own. Opened
        // for writing alone, and without waiting for a reader, it fails with
        // ENXIO when nobody reads it; writes wait again once it is open.
        struct stat named {};
        const bool exists = stat(list_path, &named) == 0;
        const bool fifo = exists && S_ISFIFO(named.st_mode);
        *list = OpenList{};
        list->fd = open(list_path, (fifo ? O_WRONLY : O_RDWR) | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        int error = list->fd >= 0 ? 0 : exists && !fifo && may_not_write(errno) ? open_in_part(errno, list) : errno;
        if (error == EAGAIN) {
            continue;  // removed between the two opens
        }
        if (error != 0) {
            return error;
        }
        const int flags = fcntl(list->fd, F_GETFL);
        if (flags < 0 || fcntl(list->fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
            error = errno;
        }
        list->readable = (flags & O_ACCMODE) != O_WRONLY;
        if (error == 0) {
            error = lock(list->fd, &list->locked);
        }
        if (error == 0 && fstat(list->fd, &list->opened) != 0) {
            error = errno;
        }
        // Another program that held the lock may have replaced the list
        // meanwhile (sed -i, mv, an editor that saves by renaming) or
        // removed it: the line goes into the file the path names now.
        if (error == 0 && stat(list_path, &named) == 0 && named.st_dev == list->opened.st_dev &&
            named.st_ino == list->opened.st_ino && S_ISFIFO(named.st_mode) == fifo) {
            return 0;
        }
        close(list->fd);
        if (error != 0) {
            return error;
        }
    }
    return EAGAIN;  // replaced each time: a later run may try again
}

// Reads the list from its start for `address`; returns 0 or the errno of a
// failed read, with `*held` and `*last` (its last byte, a newline for an
// empty list) set.
int read_list(int fd, std::string_view address, bool* held, char* last) {
    ListScan scan{address};
    char block[65536];
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            *held = scan_end(scan);
            *last = scan.last;
            return 0;
        }
        if (scan_list(scan, std::string_view(block, static_cast<std::size_t>(n)))) {
            *held = true;
            return 0;
        }
    }
}

// Writes `line` whole, or cuts the list back to `size` when only part went
// in and the lock makes that safe; returns 0 or the write's errno, with
// `*cut_error` the errno of a failed cut-back.
int write_line(const OpenList& list, const char* line, std::size_t length, int* cut_error) {
    // A signal that ends the run (timeout(1) and parallel --timeout send
    // SIGTERM) must not come between a part of the line and its cut-back:
    // blocked, it takes effect once the line is whole or cut back and the
    // list closed. Only SIGKILL and SIGSTOP cannot be blocked. The signals
    // that a fault raises stay unblocked: one raised while blocked leaves the
    // process in a state that POSIX leaves undefined. A FIFO or a device gets
    // the line in one write of less than PIPE_BUF, which no signal splits,
    // and a run that waits for a slow reader stays one that timeout(1) can end.
    const bool regular = S_ISREG(list.opened.st_mode);
    sigset_t previous;
    if (regular) {
        sigset_t ending;
        sigfillset(&ending);
        for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
            sigdelset(&ending, fault);
        }
        sigprocmask(SIG_BLOCK, &ending, &previous);
    }
    int error = 0;
    std::size_t written = 0;
    while (written < length) {
        // The whole line goes in one write. A short write means the file can
        // take no more: the next write fails at once and names the reason,
        // and the cut-back follows it straight away.
        const ssize_t n = write(list.fd, line + written, length - written);
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // Without the lock a cut-back could cut another run's line.
    if (error != 0 && written > 0 && list.locked && regular && ftruncate(list.fd, list.opened.st_size) != 0) {
        *cut_error = errno;  // an append-only file (chattr +a) refuses it, NFS may fail it
    }
    if (close(list.fd) != 0 && error == 0) {
        error = errno;
    }
    if (regular) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
    return error;
}

// Adds the address to the list, once the folder's lock is held.
ListOutcome add_under_folder_lock(std::string_view address) {
    OpenList list;
    ListOutcome outcome;
    if ((outcome.error = open_list(&list)) != 0) {
        return outcome;
    }
    // A FIFO, a device and a list that the run may write but not read are
    // not read. Under the lock no other run adds the line meanwhile.
    bool held = false;
    char last = '\n';
    if (S_ISREG(list.opened.st_mode) && list.readable) {
        outcome.error = read_list(list.fd, address, &held, &last);
    }
    if (outcome.error != 0 || held || list.refused != 0) {
        close(list.fd);
        outcome.error = held ? 0 : outcome.error != 0 ? outcome.error : list.refused;
        return outcome;
    }
    char line[longest_list_address + 2];
    std::size_t length = 0;
    if (last != '\n') {
        line[length++] = '\n';  // ends the last line, in the same write
    }
    std::memcpy(line + length, address.data(), address.size());
    length += address.size();
    line[length++] = '\n';
    outcome.error = write_line(list, line, length, &outcome.cut_error);
    return outcome;
}

// Writes `text` into `to` as one word of a shell's command line: as it is
// when it holds only characters that no shell reads specially, otherwise in
// single quotes. `to` has room for 4 bytes a byte of `text`, and 3 more.
void shell_word(const char* text, char* to) {
    const char* const plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+,:@%";
    if (text[std::strspn(text, plain)] == '\0') {
        std::strcpy(to, text);
        return;
    }
    *to++ = '\'';
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\'') {
            std::memcpy(to, "'\\''", 4);  // ends the quotes, a quoted quote, quotes again
            to += 4;
        } else {
            *to++ = *c;
        }
    }
    *to++ = '\'';
    *to = '\0';
}

// The list's folder is missing: says which, whole, and how to make it. A run
// from cron or a script starts in another folder than the user's shell, where
// a bare "mkdir rss" would start a second list.
void print_missing_folder_hint() {
    char folder[PATH_MAX + sizeof "/rss"];
    if (getcwd(folder, PATH_MAX) == nullptr) {
        print_error("The folder ./rss is missing: mkdir rss makes it");
        return;
    }
    std::strcat(folder, std::strcmp(folder, "/") == 0 ? "rss" : "/rss");
    char quoted[4 * sizeof folder + 3];
    shell_word(folder, quoted);
    print_error("The folder %s is missing: mkdir %s makes it", folder, quoted);
}

}  // namespace

bool scan_list(ListScan& scan, std::string_view bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    if (!bytes.empty()) {
        scan.last = bytes.back();
    }
    while (p < end) {
        if (scan.skipping) {
            p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (p == nullptr) {
                return false;
            }
            ++p;
            scan.matched = 0;
            scan.mark = byte_order_mark.size();
            scan.in_field = false;
            scan.skipping = false;
            continue;
        }
        if (scan.mark < byte_order_mark.size()) {
            if (*p == byte_order_mark[scan.mark]) {
                ++scan.mark;
                ++p;
                continue;
            }
            // Part of a mark starts the line's first field, which cannot be the address.
            scan.skipping = scan.mark > 0;
            scan.mark = byte_order_mark.size();
            continue;
        }
        if (!scan.in_field && is_blank(*p)) {
            ++p;
            continue;
        }
        scan.in_field = true;
        if (scan.matched < scan.address.size()) {
            const std::size_t n = std::min(scan.address.size() - scan.matched, static_cast<std::size_t>(end - p));
            scan.skipping = std::memcmp(p, scan.address.data() + scan.matched, n) != 0;
            if (!scan.skipping) {
                scan.matched += n;
                p += n;
            }
            continue;
        }
        if (is_blank(*p) || *p == '\r' || *p == '\n') {
            return true;
        }
        scan.skipping = true;
    }
    return false;
}

bool scan_end(const ListScan& scan) { return scan.in_field && !scan.skipping && scan.matched == scan.address.size(); }

ListOutcome add_to_list(std::string_view address) {
    if (address.size() > longest_list_address) {
        return {ENAMETOOLONG};
    }
    // A write past a file-size limit (ulimit -f, LimitFSIZE=) raises SIGXFSZ,
    // whose default action would end the run before the cut-back. Ignored, it
    // only makes the write fail with EFBIG, which is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // The folder's lock is what the commands that rewrite the list take
    // (flock rss sort -o ...): the folder is never replaced, where the list
    // may be. A folder the run may not read is locked through the list alone.
    const int folder = open(list_folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 && errno != EACCES) {
        return {errno};
    }
    bool locked = false;
    ListOutcome outcome;
    outcome.error = folder >= 0 ? lock(folder, &locked) : 0;
    if (outcome.error == 0) {
        outcome = add_under_folder_lock(address);
    }
    if (folder >= 0) {
        close(folder);
    }
    return outcome;
}

void report_list_failure(const ListOutcome& outcome) {
    print_error("Error: could not write to %s: %s", list_path, std::strerror(outcome.error));
    struct stat folder {};
    if (outcome.error == ENOENT && lstat(list_folder, &folder) != 0 && errno == ENOENT) {
        print_missing_folder_hint();
    }
    if (outcome.cut_error != 0) {
        print_error("Error: could not cut %s back: %s; it may now end in part of a line", list_path,
                    std::strerror(outcome.cut_error));
    }
}
