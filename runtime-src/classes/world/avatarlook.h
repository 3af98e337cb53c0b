#pragma once
// Which look each of an avatar's nine parts shows: the looks of the ghost
// record, changed by the game's display switches (transformed players,
// simplified player and monster looks, no monster weapons), and the animation
// file a part plays for a look and state.

#include <array>
#include <cstdint>
#include <string>

class PixesGhost;

class AvatarLook {
public:
    static constexpr int TRANSFORM_WEAPON = 50999;

    // Folder of each part's animation files.
    static const char* const kPartFolders[9];

    // The looks of parts 0 to 8; part 4 is always 0. The switches are script
    // globals, and reading one may run script code: the caller re-checks
    // its avatar afterwards.
    static std::array<int64_t, 9> choose(const PixesGhost& ghost);
    // Whether monsters show their simplified look: the script switch, or the
    // texture memory above the scene's limit (0: no limit).
    static bool simplifiedMonsters();
    // Folder + file id + ".png".
    static std::string filePath(int part, int64_t fileId);
    // The picture the shadow shows while a ghost type's body has no
    // animation; null for types that show none.
    static const char* missingPicture(int type);
};
