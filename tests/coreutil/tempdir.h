#pragma once
// A fresh folder under the system's temporary folder, removed with
// everything in it when the test ends. Its path ends in "/".

#include <filesystem>
#include <string>

#include "tempfolder.h"

class TempDir : public testsupport::TempFolder {
public:
    TempDir() : TempFolder("coreutil") {}

    // Follows links, unlike testsupport::pathExists.
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
};
