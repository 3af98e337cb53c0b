/*
 * Resolves the audio entry points at run time and keeps the result in one static LoaderState. The
 * first entries() call takes the sonames, opens each library, fills the table and records Loaded
 * or Failed; later calls just answer from that record. useSonames puts the state back to NotTried,
 * so the next entries() call loads again. Nothing here locks the state.
 */
#include "audio/audiolibrary.h"

#include <dlfcn.h>

#include <utility>

#include "audio/audioentries.h"
#include "base/log.h"

namespace cocos2d {

namespace {

enum class Outcome { NotTried, Loaded, Failed };

struct LoaderState {
    Outcome outcome = Outcome::NotTried;
    AudioEntries entries;
    std::vector<std::string> sonames; // empty: the built ones
};

LoaderState& loader()
{
    static LoaderState state;
    return state;
}

// The first handle that has the symbol (a handle also finds its library's
// own dependencies).
void* findSymbol(const std::vector<void*>& handles, const char* name)
{
    for (void* handle : handles) {
        if (void* found = ::dlsym(handle, name)) return found;
    }
    return nullptr;
}

void closeAll(const std::vector<void*>& handles)
{
    for (void* handle : handles) ::dlclose(handle);
}

// All or nothing: a library or symbol that is not found closes the handles opened so far. On
// success the handles are dropped without dlclose, which is what keeps the function pointers
// valid.
bool load(const std::vector<std::string>& sonames, AudioEntries& entries)
{
    std::vector<void*> handles;
    for (const auto& soname : sonames) {
        void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = ::dlerror();
            log("AudioLibrary::entries: cannot load %s, sound is off: %s", soname.c_str(), reason ? reason : "");
            closeAll(handles);
            return false;
        }
        handles.push_back(handle);
    }
    // Every entry is looked up even after a miss, but only the first missing name is kept for the
    // log.
    const char* missing = nullptr;
#define QUENMAR_AUDIO_ENTRY_RESOLVE(name)                                                \
    entries.name = reinterpret_cast<decltype(entries.name)>(findSymbol(handles, #name)); \
    if (!entries.name && !missing) missing = #name;
    QUENMAR_AUDIO_ENTRIES(QUENMAR_AUDIO_ENTRY_RESOLVE)
#undef QUENMAR_AUDIO_ENTRY_RESOLVE
    if (missing) {
        log("AudioLibrary::entries: the audio libraries lack %s, sound is off", missing);
        closeAll(handles);
        return false;
    }
    return true;
}

} // namespace

const AudioEntries* AudioLibrary::entries()
{
    LoaderState& state = loader();
    if (state.outcome == Outcome::NotTried) {
        AudioEntries entries;
        bool loaded = load(sonames(), entries);
        // A failed load may have filled part of the table with pointers into libraries now closed,
        // so an empty table is stored instead.
        state.entries = loaded ? entries : AudioEntries();
        state.outcome = loaded ? Outcome::Loaded : Outcome::Failed;
    }
    return state.outcome == Outcome::Loaded ? &state.entries : nullptr;
}

std::vector<std::string> AudioLibrary::sonames()
{
    const LoaderState& state = loader();
    if (!state.sonames.empty()) return state.sonames;
    return {QUENMAR_SDL2_SONAME, QUENMAR_SDL2_MIXER_SONAME, QUENMAR_ALSA_SONAME};
}

void AudioLibrary::useSonames(std::vector<std::string> sonames)
{
    LoaderState& state = loader();
    state.sonames = std::move(sonames);
    // Callers hold a pointer to this same table, so clearing it nulls the entries they see.
    state.entries = AudioEntries();
    state.outcome = Outcome::NotTried;
}

} // namespace cocos2d
