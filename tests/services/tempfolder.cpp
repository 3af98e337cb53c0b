/*
 * Makes and removes a throwaway folder for a test and offers helpers that look for, read and write
 * files.
 */
#include "tempfolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace services {

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quenmar-services-XXXXXX").string();
    // mkdtemp fills in the six X characters in place; on failure _path stays empty and the
    // destructor removes nothing.
    if (mkdtemp(pattern.data())) _path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    if (!_path.empty()) std::filesystem::remove_all(_path, ignored);
}

bool fileExists(const std::string& path)
{
    std::error_code ignored;
    // A link counts even when its target is gone, since it is not followed.
    return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

} // namespace services
