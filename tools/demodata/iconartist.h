#pragma once
// Writes the small pictures under picicon/: the item icons, the blood-bar
// background and bars, the avatar's shadow, the loading pictures shown
// while a look's sheet arrives and the pictures of looks that do not exist;
// and under ui/ the button faces and the ring that marks a selected ghost.

#include <string>

class IconArtist {
public:
    // False when a file cannot be written.
    static bool write(const std::string& folder);
};
