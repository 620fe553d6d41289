// Preloaded into a program under test (LD_PRELOAD), this makes the set-up of
// its download fail, or its libcurl look otherwise, as SETUP_FAILURE says:
//   handle       curl_easy_init gives no handle
//   first_block  the first 1-byte allocation after the handle is made fails
//   no_tls       curl_version_info names no TLS library, as a libcurl built
//                without one does
#include <curl/curl.h>

#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

extern "C" void* __libc_malloc(std::size_t size);

namespace {
bool fail_next_byte = false;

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
    fail_next_byte = failure_is("first_block");
    return handle;
}

extern "C" curl_version_info_data* curl_version_info(CURLversion age) {
    const auto real = reinterpret_cast<curl_version_info_data* (*)(CURLversion)>(dlsym(RTLD_NEXT, "curl_version_info"));
    curl_version_info_data* const info = real(age);
    if (!failure_is("no_tls")) {
        return info;
    }
    static curl_version_info_data without_tls = *info;
    without_tls.ssl_version = nullptr;
    return &without_tls;
}

extern "C" void* malloc(std::size_t size) noexcept {
    if (size == 1 && fail_next_byte) {
        fail_next_byte = false;
        return nullptr;
    }
    return __libc_malloc(size);
}
