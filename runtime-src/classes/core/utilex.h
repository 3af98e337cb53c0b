#pragma once
// File helpers of the client: the update and temporary folders under the
// writable path, folder creation, whole-file read, write, copy and delete,
// and the unpacking of update archives. Static operations, no state; both
// "/" and "\" are accepted as separators where paths are taken apart.

#include <functional>
#include <string>

class UtilEx {
public:
    // Called after each file an unpack writes, with the count written so far.
    using UnzipProgress = std::function<void(int filesWritten)>;

    // The writable path (ending in "/").
    static std::string getDataPath();
    // The writable path followed by "update/".
    static std::string getUpDataPath();
    // The writable path, "temp/", the last component of path, ".tmp".
    static std::string getTempFile(const std::string& path);
    // The path up to its last separator that is neither the first character
    // nor doubled, with "/" for every separator; the path itself when none.
    static std::string getParentDir(const std::string& path);
    // Creates the folder and its parents; false (logged) when the folder
    // itself could not be made.
    static bool makeDirectory(const std::string& path);

    // The whole file in a block the caller frees with free(); null when nothing
    // could be read. The size is stored when size is not null.
    static unsigned char* readFileData(const std::string& path, int* size);
    // Replaces the file with count bytes, creating its folders; true only when
    // every byte reached the file. A failed write leaves no partial file.
    static bool writeFile(const std::string& path, const unsigned char* bytes, int count);
    static bool copyFile(const std::string& source, const std::string& target);
    // Always true.
    static bool deleteFile(const std::string& path);

    // Unpacks every entry of the zip archive into destDir (which ends in a
    // separator). Entries named outside destDir (absolute, a drive letter,
    // a ".." part) are skipped and not counted. The first entry whose name is
    // 2048 bytes or longer, or that cannot be opened, created, read, written or
    // whose checksum fails stops the unpack:
    // its partial file is removed, the files already written stay, and the
    // result is false.
    static bool unZipFile(const std::string& zipPath, const std::string& destDir,
                          const UnzipProgress& progress = nullptr);
};
