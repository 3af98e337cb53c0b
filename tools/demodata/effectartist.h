#pragma once
// Draws the demo's effect animations (effect/<id * 100>.png, or .jpg for the
// additive ones, black where nothing shines), adds their frame tables (type
// 4, eight directions each) and writes the text tables the effect player
// reads: biz/effect.diz (the step sequences), biz/sound.diz and
// biz/nodir.diz.

#include <string>

#include "frametablewriter.h"

class EffectArtist {
public:
    // False when a file cannot be written.
    static bool write(const std::string& folder, FrameTableWriter& table);
};
