#pragma once
// Writes a file whole from bytes, making its folders first.

#include <string>

class BytesFile {
public:
    // False when a folder or the file cannot be written.
    static bool write(const std::string& path, const std::string& bytes);
};
