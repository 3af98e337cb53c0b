/*
 * Makes the parent folders, then replaces the file's content in one binary write.
 */
#include "bytesfile.h"

#include <filesystem>
#include <fstream>
#include <system_error>

bool BytesFile::write(const std::string& path, const std::string& bytes)
{
    std::error_code ignored;
    // A failure here shows up as a failed open below, so the stream alone decides the result.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}
