#pragma once
// Writes the bitmap fonts of the floating combat numbers (text .fnt files
// with one PNG page each): fonts/reduce.fnt for damage, fonts/add.fnt for
// heals, fonts/baoji.fnt for critical hits (its page is fonts/baoji.png, the
// picture the client checks before it shows a critical number), and the
// "miss" picture fonts/miss.png.

#include <string>

class FontArtist {
public:
    // False when a file cannot be written.
    static bool write(const std::string& folder);
};
