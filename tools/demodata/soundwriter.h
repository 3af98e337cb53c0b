#pragma once
// Writes the demo's effect sound: a short falling tone as a 16-bit mono WAV.

#include <string>

class SoundWriter {
public:
    // False when the file cannot be written; makes the folders.
    static bool writeHit(const std::string& path);
};
