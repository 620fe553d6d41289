// Preloaded into a program under test (LD_PRELOAD), this makes the set-up of
// its download fail as SETUP_FAILURE says:
//   handle       curl_easy_init gives no handle
//   first_block  the first 1-byte allocation after the handle is made fails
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

extern "C" void* malloc(std::size_t size) noexcept {
    if (size == 1 && fail_next_byte) {
        fail_next_byte = false;
        return nullptr;
    }
    return __libc_malloc(size);
}
