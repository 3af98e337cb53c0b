/*
 * Resolves a table of libcurl functions at run time and shares it between threads. api() and
 * isAvailable() both go through loaded(), which returns the published outcome or makes one with
 * load() under a lock. A failed load is an outcome too, with a table of failing functions, so
 * callers need not test the entries for null, and no new attempt is made until useSoname clears
 * the current outcome. preload() merely runs loaded() early on another thread, which
 * finishPreload() joins.
 */
#include "network/curllibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"

namespace cocos2d {

namespace {

const char* const kUnavailable = "libcurl is not available";

// Entries of a library that could not be loaded: each fails as its libcurl
// counterpart fails.
CURLcode failGlobalInit(long) { return CURLE_FAILED_INIT; }
CURL* failEasyInit() { return nullptr; }
void ignoreEasyCleanup(CURL*) {}
// The signatures must match libcurl's, variadic part included, because CurlEntries takes each
// member's type from curl.h.
CURLcode failEasySetopt(CURL*, CURLoption, ...) { return CURLE_FAILED_INIT; }
CURLcode failEasyGetinfo(CURL*, CURLINFO, ...) { return CURLE_FAILED_INIT; }
CURLcode failEasyPerform(CURL*) { return CURLE_FAILED_INIT; }
// Gives a text rather than null, so a caller can log it or build a string from it.
const char* unavailableEasyText(CURLcode) { return kUnavailable; }
curl_slist* failSlistAppend(curl_slist*, const char*) { return nullptr; }
void ignoreSlistFreeAll(curl_slist*) {}
CURLM* failMultiInit() { return nullptr; }
CURLMcode failMultiCleanup(CURLM*) { return CURLM_BAD_HANDLE; }
CURLMcode failMultiHandle(CURLM*, CURL*) { return CURLM_BAD_HANDLE; }
CURLMcode failMultiPerform(CURLM*, int*) { return CURLM_BAD_HANDLE; }
CURLMcode failMultiPoll(CURLM*, curl_waitfd[], unsigned int, int, int*) { return CURLM_BAD_HANDLE; }
CURLMcode failMultiTimeout(CURLM*, long*) { return CURLM_BAD_HANDLE; }
CURLMsg* failMultiInfoRead(CURLM*, int*) { return nullptr; }
const char* unavailableMultiText(CURLMcode) { return kUnavailable; }
CURLMcode failMultiWakeup(CURLM*) { return CURLM_BAD_HANDLE; }

CurlEntries failingEntries()
{
    // An entry added to QUENMAR_CURL_ENTRIES needs a line here as well; without one it stays null,
    // and calling it after a failed load would crash.
    CurlEntries entries;
    entries.global_init = failGlobalInit;
    entries.easy_init = failEasyInit;
    entries.easy_cleanup = ignoreEasyCleanup;
    entries.easy_setopt = failEasySetopt;
    entries.easy_getinfo = failEasyGetinfo;
    entries.easy_perform = failEasyPerform;
    entries.easy_strerror = unavailableEasyText;
    entries.slist_append = failSlistAppend;
    entries.slist_free_all = ignoreSlistFreeAll;
    entries.multi_init = failMultiInit;
    entries.multi_cleanup = failMultiCleanup;
    entries.multi_add_handle = failMultiHandle;
    entries.multi_remove_handle = failMultiHandle;
    entries.multi_perform = failMultiPerform;
    entries.multi_poll = failMultiPoll;
    entries.multi_wait = failMultiPoll;
    entries.multi_timeout = failMultiTimeout;
    entries.multi_info_read = failMultiInfoRead;
    entries.multi_strerror = unavailableMultiText;
    entries.multi_wakeup = failMultiWakeup;
    return entries;
}

struct Loaded {
    CurlEntries entries;
    bool available = false;
};

Loaded load(const std::string& soname)
{
    Loaded loaded;
    // RTLD_NOW binds every function at once, so an unresolved one fails here and not in the middle
    // of a transfer. RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
    void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read once into a variable, since dlerror() clears its message when called.
        const char* reason = ::dlerror();
        log("CurlLibrary::api: cannot load %s, HTTP transfers fail: %s", soname.c_str(), reason ? reason : "");
        loaded.entries = failingEntries();
        return loaded;
    }
    // Only the first missing name is kept for the log, though the macro goes on to look up the
    // rest: global_init, for instance, is sought as "curl_global_init".
    const char* missing = nullptr;
#define QUENMAR_CURL_ENTRY_RESOLVE(name)                                                                   \
    loaded.entries.name = reinterpret_cast<decltype(loaded.entries.name)>(::dlsym(handle, "curl_" #name)); \
    if (!loaded.entries.name && !missing) missing = "curl_" #name;
    QUENMAR_CURL_ENTRIES(QUENMAR_CURL_ENTRY_RESOLVE)
#undef QUENMAR_CURL_ENTRY_RESOLVE
    if (missing) {
        log("CurlLibrary::api: %s lacks %s, HTTP transfers fail", soname.c_str(), missing);
        loaded.entries = failingEntries();
        return loaded;
    }
    // Has to precede every other libcurl call. load() runs under the loader's mutex, so no thread
    // can get the table before this has finished.
    const CURLcode started = loaded.entries.global_init(CURL_GLOBAL_DEFAULT);
    if (started != CURLE_OK) {
        log("CurlLibrary::api: curl_global_init failed, HTTP transfers fail: %s",
            loaded.entries.easy_strerror(started));
        // Replaced only after the log line, which still needs the library's own easy_strerror.
        loaded.entries = failingEntries();
        return loaded;
    }
    loaded.available = true;
    return loaded;
}

// Never destroyed: transfer threads may still ask for the entries while the
// process ends. Every outcome made stays alive too, since a transfer may
// hold the entries of one that a test has since replaced.
struct LoaderState {
    // Guards soname and made, and lets one load run at a time.
    std::mutex mutex;
    std::string soname; // empty: the built one
    // Points into made; null makes the next loaded() call load. The release store pairs with the
    // acquire load, so a thread that sees the pointer also sees the filled table.
    std::atomic<const Loaded*> current{nullptr};
    // Held by pointer so that an outcome keeps its address when the vector grows.
    std::vector<std::unique_ptr<Loaded>> made;
    // Separate from mutex because finishPreload() holds it while joining a thread that may itself
    // need mutex; a single one would deadlock.
    std::mutex preloadMutex;
    std::thread preloader;
};

LoaderState& state()
{
    static LoaderState* state = new LoaderState();
    return *state;
}

// Made once, by whichever thread asks first; the others wait for it.
const Loaded& loaded()
{
    LoaderState& s = state();
    if (const Loaded* current = s.current.load(std::memory_order_acquire)) return *current;
    std::lock_guard<std::mutex> lock(s.mutex);
    // Checked again because another thread may have finished loading while this one waited for the
    // lock. The mutex already gives the ordering, so a relaxed load is enough.
    if (const Loaded* current = s.current.load(std::memory_order_relaxed)) return *current;
    s.made.push_back(std::make_unique<Loaded>(load(s.soname.empty() ? QUENMAR_CURL_SONAME : s.soname)));
    s.current.store(s.made.back().get(), std::memory_order_release);
    return *s.made.back();
}

} // namespace

const CurlEntries& CurlLibrary::api() { return loaded().entries; }

bool CurlLibrary::isAvailable() { return loaded().available; }

void CurlLibrary::preload()
{
    LoaderState& s = state();
    std::lock_guard<std::mutex> lock(s.preloadMutex);
    // A thread that has ended stays joinable until it is joined, so this also prevents assigning
    // over it, which would terminate the process.
    if (s.preloader.joinable() || s.current.load(std::memory_order_acquire)) return;
    s.preloader = std::thread([] { loaded(); });
}

void CurlLibrary::finishPreload()
{
    LoaderState& s = state();
    std::lock_guard<std::mutex> lock(s.preloadMutex);
    if (s.preloader.joinable()) s.preloader.join();
}

std::string CurlLibrary::soname()
{
    LoaderState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.soname.empty() ? QUENMAR_CURL_SONAME : s.soname;
}

void CurlLibrary::useSoname(const std::string& soname)
{
    LoaderState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.soname = soname;
    s.current.store(nullptr, std::memory_order_release);
}

} // namespace cocos2d
