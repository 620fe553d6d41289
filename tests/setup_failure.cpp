// Preloaded into a program under test (LD_PRELOAD), this makes the set-up of
// its download fail, or its libcurl look otherwise, as SETUP_FAILURE says:
//   handle       curl_easy_init gives no handle
//   first_block  the first 1-byte allocation after the handle is made fails
//   no_cookies   curl_easy_setopt refuses the cookie options, as a libcurl
//                built without cookies does
//   no_tls       curl_version_info names no TLS library, as a libcurl built
//                without one does
//   tls_without_slash  it names one without a version after a slash
//   list_on_another_device  fstat of the list (a file whose path ends in
//                /rss/channels.txt) gives another st_dev, as a file of the
//                same inode number on another file system would have
// With SETUP_COUNTS set to a path, it writes there, at exit, how many handles
// curl_easy_init made and curl_easy_cleanup released.
#include <curl/curl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" void* __libc_malloc(std::size_t size);

namespace {
bool fail_next_byte = false;
int handles_made = 0;
int handles_released = 0;

// Writes the counts where SETUP_COUNTS says, when the program ends.
struct Counts {
    ~Counts() {
        if (const char* path = std::getenv("SETUP_COUNTS")) {
            if (FILE* file = std::fopen(path, "w")) {
                std::fprintf(file, "made %d released %d\n", handles_made, handles_released);
                std::fclose(file);
            }
        }
    }
} counts;

bool failure_is(const char* name) {
    const char* failure = std::getenv("SETUP_FAILURE");
    return failure != nullptr && std::strcmp(failure, name) == 0;
}
}  // namespace

extern "C" CURL* curl_easy_init() {
    if (failure_is("handle")) {
        return nullptr;
    }
    const auto real = reinterpret_cast<CURL* (*)()>(dlsym(RTLD_NEXT, "curl_easy_init"));
    CURL* const handle = real();
    handles_made += handle != nullptr ? 1 : 0;
    fail_next_byte = failure_is("first_block");
    return handle;
}

// curl.h makes curl_easy_setopt a macro that checks its argument's type.
#undef curl_easy_setopt
extern "C" CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    // Every option's value is passed in one register: a long, a pointer or
    // a curl_off_t, all of a pointer's size here.
    std::va_list values;
#ifdef __clang__
    // clang warns of va_start after a parameter of enum type. CURLoption's
    // values fit an int, which is how it is passed, and libcurl's own
    // curl_easy_setopt reads its arguments after it the same way.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
    va_start(values, option);
#ifdef __clang__
#pragma clang diagnostic pop
#endif
    void* const value = va_arg(values, void*);
    va_end(values);
    if (failure_is("no_cookies") && (option == CURLOPT_COOKIEFILE || option == CURLOPT_COOKIELIST)) {
        return CURLE_NOT_BUILT_IN;
    }
    const auto real = reinterpret_cast<CURLcode (*)(CURL*, CURLoption, ...)>(dlsym(RTLD_NEXT, "curl_easy_setopt"));
    return real(handle, option, value);
}

extern "C" void curl_easy_cleanup(CURL* handle) {
    const auto real = reinterpret_cast<void (*)(CURL*)>(dlsym(RTLD_NEXT, "curl_easy_cleanup"));
    handles_released += handle != nullptr ? 1 : 0;
    real(handle);
}

extern "C" int fstat(int fd, struct stat* status) {
    const auto real = reinterpret_cast<int (*)(int, struct stat*)>(dlsym(RTLD_NEXT, "fstat"));
    const int result = real(fd, status);
    if (result == 0 && failure_is("list_on_another_device")) {
        char link[32];
        char path[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t length = readlink(link, path, sizeof path - 1);
        constexpr std::string_view list = "/rss/channels.txt";
        if (length >= static_cast<ssize_t>(list.size()) &&
            std::string_view(path + length - list.size(), list.size()) == list) {
            status->st_dev += 1;
        }
    }
    return result;
}

extern "C" curl_version_info_data* curl_version_info(CURLversion age) {
    const auto real = reinterpret_cast<curl_version_info_data* (*)(CURLversion)>(dlsym(RTLD_NEXT, "curl_version_info"));
    curl_version_info_data* const info = real(age);
    if (!failure_is("no_tls") && !failure_is("tls_without_slash")) {
        return info;
    }
    static curl_version_info_data other_tls = *info;
    other_tls.ssl_version = failure_is("no_tls") ? nullptr : "Schannel";
    return &other_tls;
}

extern "C" void* malloc(std::size_t size) noexcept {
    if (size == 1 && fail_next_byte) {
        fail_next_byte = false;
        return nullptr;
    }
    return __libc_malloc(size);
}
