#pragma once
// libcurl, opened with dlopen when the first HTTP transfer (or the launch's
// preload) asks for it instead of being linked: Debian's libcurl pulls in
// some thirty libraries (TLS, HTTP/2, SSH, LDAP, Kerberos, IDN, ...) whose
// loading and relocation cost every start about 13 ms before main. The
// engine compiles against curl's headers; the soname comes from the build.
// Once opened the library stays loaded.

#include <curl/curl.h>

#include <string>

namespace cocos2d {

// The libcurl entry points the engine and the game call, named without the
// "curl_" prefix (curl.h makes some of the prefixed names macros).
// clang-format off
#define QUENMAR_CURL_ENTRIES(X)                                                                   \
    X(global_init) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo) X(easy_perform)    \
    X(easy_strerror) X(slist_append) X(slist_free_all) X(multi_init) X(multi_cleanup)            \
    X(multi_add_handle) X(multi_remove_handle) X(multi_perform) X(multi_poll) X(multi_wait)       \
    X(multi_timeout) X(multi_info_read) X(multi_strerror) X(multi_wakeup)
// clang-format on

struct CurlEntries {
#define QUENMAR_CURL_ENTRY_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    QUENMAR_CURL_ENTRIES(QUENMAR_CURL_ENTRY_MEMBER)
#undef QUENMAR_CURL_ENTRY_MEMBER
};

class CurlLibrary {
public:
    // The entry points, loading the library (and running curl_global_init)
    // on the first call from any thread. When the library or an entry is
    // missing, or its global start fails, one log line says so and every
    // entry fails as libcurl fails: the inits give null, the calls an error
    // code, so each transfer ends with an error instead of the client.
    static const CurlEntries& api();

    // True when the library is loaded and started; loads it if need be.
    static bool isAvailable();

    // Loads the library on a thread of its own and returns at once, so that
    // the first transfer finds it ready; does nothing once it is loaded or
    // loading.
    static void preload();
    // Waits for a preload under way to end. Called before the program ends:
    // libraries still loading while exit handlers run can crash the exit.
    static void finishPreload();

    // The soname opened.
    static std::string soname();

    // Opens this soname instead from the next api() call on (empty restores
    // the built one). For tests: naming a missing library shows the path
    // without libcurl. Only while no transfer runs.
    static void useSoname(const std::string& soname);
};

} // namespace cocos2d
