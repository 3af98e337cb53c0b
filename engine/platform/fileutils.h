#pragma once
// File access of the engine: search paths, the resource root, the writable
// path, whole-file reads and writes, directories, property lists and the
// script-chunk decoder.
//
// Lookups go through the search paths exactly as they were given (no folding
// of "//"), relative entries resolved against the resource root, and finally
// the resource root itself. Nothing is cached: files appear and disappear
// while the client runs (downloads, updates), so every lookup asks the file
// system. The path settings are guarded, so loader threads may look up files
// while the main thread changes them.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/data.h"
#include "base/value.h"

namespace cocos2d {

class FileUtils {
public:
    static FileUtils* getInstance();
    static void destroyInstance();

    virtual ~FileUtils();

    // Folder of the game's resources; "/" is appended when missing.
    // Defaults to the working directory at start.
    void setDefaultResourceRootPath(const std::string& path);
    std::string getDefaultResourceRootPath() const;

    // Folder for downloads, updates and saved data; "/" is appended when
    // missing. Defaults to $XDG_DATA_HOME (or ~/.local/share) + "/<program>/".
    void setWritablePath(const std::string& path);
    std::string getWritablePath() const;

    // Replaces the search paths; kept and returned exactly as given (a copy,
    // since loader threads may read them meanwhile).
    void setSearchPaths(const std::vector<std::string>& searchPaths);
    std::vector<std::string> getSearchPaths() const;
    void addSearchPath(const std::string& path, bool front = false);

    // Full path of a file found through the search paths, then the resource
    // root; an absolute path is returned as it is; "" when no file is found.
    std::string fullPathForFilename(const std::string& filename) const;
    bool isFileExist(const std::string& filename) const;
    bool isDirectoryExist(const std::string& dirPath) const;
    bool isAbsolutePath(const std::string& path) const;

    // Creates the folder and its missing parents; true when it exists afterwards.
    bool createDirectory(const std::string& dirPath) const;
    // Removes a file (never a folder).
    bool removeFile(const std::string& filepath) const;
    // Removes a folder with everything in it (links are removed, not
    // followed); true when no folder is left at the path afterwards.
    bool removeDirectory(const std::string& dirPath) const;
    bool renameFile(const std::string& oldFullPath, const std::string& newFullPath) const;
    bool renameFile(const std::string& dirPath, const std::string& oldName, const std::string& newName) const;
    // Size in bytes, -1 when there is no such file.
    long getFileSize(const std::string& filepath) const;

    // The entries of a folder as full paths (folders with a trailing "/"),
    // sorted, never "." or "..".
    std::vector<std::string> listFiles(const std::string& dirPath) const;
    // The same entries, appended to `entries`: each names its entry completely,
    // so it can be passed straight to removeFile.
    virtual void listFilesInDirectory(const std::string& dirPath, std::vector<std::string>& entries) const;

    Data getDataFromFile(const std::string& filename) const;
    std::string getStringFromFile(const std::string& filename) const;
    bool writeStringToFile(const std::string& dataStr, const std::string& fullPath) const;
    bool writeDataToFile(const Data& data, const std::string& fullPath) const;

    // XML property lists (dict, array, string, integer, real, true, false).
    // A file that cannot be read or parsed gives an empty result and a log line.
    ValueMap getValueMapFromFile(const std::string& filename) const;
    ValueMap getValueMapFromData(const char* filedata, int filesize) const;
    ValueVector getValueVectorFromFile(const std::string& filename) const;

    // Script-chunk decoder. An encoded chunk is the signature text followed by
    // the payload XORed with a byte stream keyed by the password; obscurePassword
    // turns the key text into that password.
    static std::string obscurePassword(const std::string& text, int rounds);
    // Decodes an encoded chunk in place and shortens `size` by the signature;
    // a chunk without the signature is left unchanged and false is returned.
    bool TovinBuffer(const char* password, const char* signature, unsigned char* chunk, unsigned int& size) const;

    // The two decoder texts: the key text (passed to obscurePassword) and the
    // signature. Settings, never logged.
    void setDecoderTexts(const std::string& keyText, const std::string& signature);
    std::string getDecoderKeyText() const;
    std::string getDecoderSignature() const;

protected:
    FileUtils();

private:
    // Folders to try in order for a relative name, the resource root last.
    std::vector<std::string> lookupFolders() const;
    std::string resolveFolder(const std::string& entry, const std::string& root) const;

    mutable std::mutex _mutex;
    std::string _defaultResRootPath;
    std::string _writablePath;
    std::vector<std::string> _searchPaths;
    std::string _decoderKeyText;
    std::string _decoderSignature;

    static std::unique_ptr<FileUtils> s_instance;
};

} // namespace cocos2d
