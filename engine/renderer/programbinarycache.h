#pragma once
// Linked GL programs kept on disk from one run to the next. The first shader
// compile of a process sets up the driver's GLSL compiler (about 35-50 ms
// under Mesa); a program handed back to the driver as the binary it gave out
// skips the compiler entirely, so a later start pays neither.
//
// Entries live in $XDG_CACHE_HOME/quenmar/programs (or ~/.cache/quenmar/
// programs), one file per program, named after a hash of what made it: the
// driver's vendor, renderer and version strings and the program's sources.
// The whole key is stored in the file and compared on load, so a hash
// collision or another driver's entry is a miss, never a wrong program. An
// entry the driver refuses (a driver update, a damaged file) is a miss too;
// the program is then compiled and the entry written again.

#include <string>

namespace cocos2d {

class ProgramBinaryCache {
public:
    struct Counts {
        int loaded = 0;  // programs made from an entry
        int stored = 0;  // entries written
        int refused = 0; // entries found but unreadable or refused by the driver
    };

    // The folder of the entries; empty when neither XDG_CACHE_HOME nor HOME
    // names an absolute folder.
    static std::string folder();
    // Keeps the entries in `path` instead (tests); empty returns to the default.
    static void setFolder(const std::string& path);

    // A linked program made from the entry for `sources` (everything that
    // decides the program: shader texts, attribute bindings), or 0 when
    // there is none, the driver keeps no binaries or it refuses the entry.
    // Needs a current GL context.
    static unsigned int load(const std::string& sources);

    // Writes the entry for a linked program, when the driver gives out its
    // binary. Failures only cost the next start its compile.
    static void store(unsigned int program, const std::string& sources);

    // The driver can give out binaries: ask for them before linking.
    static bool isSupported();

    static Counts counts();
};

} // namespace cocos2d
