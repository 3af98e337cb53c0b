#pragma once
// Loads the audio chain (SDL2, SDL2_mixer, ALSA) with dlopen the first time
// the audio engine needs it, instead of linking it: Debian's SDL2_mixer pulls
// in some fifty libraries that a client which has played no sound yet has no
// use for. The sonames come from the build. The libraries stay loaded once
// opened (SDL keeps threads and handlers in them). One thread at a time: the
// main thread, or the mixer's opener thread while the main thread does not
// touch audio.

#include <string>
#include <vector>

namespace cocos2d {

struct AudioEntries;

class AudioLibrary {
public:
    // The resolved entry points, loading the libraries on the first call;
    // null, with one log line, when a library or an entry is missing. The
    // outcome is kept: later calls neither retry nor log again.
    static const AudioEntries* entries();

    // The sonames opened, in order.
    static std::vector<std::string> sonames();

    // Opens these sonames instead from the next entries() call on (an empty
    // list restores the built ones). For tests: naming a missing library
    // shows the path without sound. Only while no AudioMixer exists.
    static void useSonames(std::vector<std::string> sonames);
};

} // namespace cocos2d
