/*
 * Finds files by trying an ordered list of folders, and builds whole-file reads, property lists,
 * folder listings and chunk decoding on that lookup. A relative name goes through lookupFolders,
 * which copies the path settings under _mutex; the file system is then asked with the lock
 * released. Bytes that are read arrive as a Data block, which the property-list readers hand to
 * parsePlist to become a tree of Value. Writing, renaming, creating and removing skip the search
 * and use the path as given. The shared instance has a mutex of its own, apart from the one that
 * guards the settings.
 */
#include "platform/fileutils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include <pugixml.hpp>

#include "base/fnv1a.h"
#include "base/log.h"

namespace cocos2d {

// Guarded by instanceMutex. It owns the object, so pointers from getInstance are valid only until
// destroyInstance.
std::unique_ptr<FileUtils> FileUtils::s_instance;

namespace {

std::mutex& instanceMutex()
{
    // A function-local static is built on first use, so the lock works even when another file's
    // static initializer calls getInstance.
    static std::mutex m;
    return m;
}

// Deeper nesting than any real property list; bounds the recursion on hostile files.
constexpr int kMaxPlistDepth = 256;

// Starting values only: the constructor copies both texts into members that setDecoderTexts
// replaces.
const char* const kDefaultDecoderKeyText = "cocos2d-chunk-key";
// '@' starts no Lua source and no LuaJIT bytecode, so plain chunks never match.
const char* const kDefaultDecoderSignature = "@CCENC1@";

// "res" becomes "res/". An empty path stays empty, since adding the slash would turn it into the
// root of the file system.
std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// stat follows links, so a link to a file counts and a dangling link does not. Anything that
// exists and is not a folder passes.
bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool isFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string defaultResourceRoot()
{
    // With an error_code, current_path reports failure instead of throwing, for example when the
    // working directory was deleted. "./" then keeps relative lookups going.
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (ec) return "./";
    return withSlash(cwd.string());
}

// Accepts the environment variables only when they hold absolute paths; otherwise the result would
// depend on the working directory. With no XDG_DATA_HOME, HOME=/home/user and a program named
// game, it gives "/home/user/.local/share/game/". Only the text is built; no folder is created.
std::string defaultWritablePath()
{
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.local/share";
    } else {
        base = "/tmp";
    }
    return withSlash(base) + program_invocation_short_name + "/";
}

// Reads a whole file into a malloc'ed block. An empty file gives a null Data.
bool readWholeFile(const std::string& fullPath, Data& out)
{
    // Cleared first, so a failure leaves a null Data and not the previous contents.
    out.clear();
    FILE* file = std::fopen(fullPath.c_str(), "rb");
    if (file == nullptr) return false;
    struct stat st;
    // On Linux fopen can open a folder for reading, so the type is checked here. Asking the open
    // handle makes the check and the size apply to the very file being read.
    if (::fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(file);
        return false;
    }
    auto size = static_cast<size_t>(st.st_size);
    // malloc(0) may return null, which would look like running out of memory, so an empty file
    // returns early as a success.
    if (size == 0) {
        std::fclose(file);
        return true;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size));
    if (block == nullptr) {
        std::fclose(file);
        return false;
    }
    size_t got = std::fread(block, 1, size, file);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // Nothing read without an error means the file was emptied after fstat; that counts as an
    // empty file. After a read error the partial block is dropped.
    if (failed || got == 0) {
        std::free(block);
        return !failed;
    }
    // A file that shrank while being read keeps what was read.
    out.fastSet(block, static_cast<ssize_t>(got));
    return true;
}

// Opening with "wb" empties an existing file, so a size of 0 leaves an empty file behind. `caller`
// only labels the log lines.
bool writeWholeFile(const std::string& fullPath, const void* bytes, size_t size, const char* caller)
{
    FILE* file = std::fopen(fullPath.c_str(), "wb");
    if (file == nullptr) {
        log("%s: cannot open %s: %s", caller, fullPath.c_str(), std::strerror(errno));
        return false;
    }
    // The size test comes first so that fwrite is not called with the null pointer of an empty
    // Data.
    bool ok = size == 0 || std::fwrite(bytes, 1, size, file) == size;
    // fclose flushes the buffer, so an error such as a full disk may show up only here. It stands
    // left of && so that the file is closed even after a failed write.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) log("%s: cannot write %s", caller, fullPath.c_str());
    return ok;
}

// --- property lists ---

bool readPlistNode(const pugi::xml_node& node, Value& out, int depth, const char* caller);

// Keys and values are siblings in the XML, so each value takes the key read just before it. Of two
// keys in a row the later one counts, a key with no value after it is dropped, and a repeated key
// replaces the earlier value.
bool readPlistDict(const pugi::xml_node& node, ValueMap& out, int depth, const char* caller)
{
    std::string key;
    // Kept apart from `key` because an empty <key/> is a usable key.
    bool haveKey = false;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        if (std::strcmp(child.name(), "key") == 0) {
            key = child.text().get();
            haveKey = true;
            continue;
        }
        if (!haveKey) {
            log("%s: <%s> without a key in a dict, skipped", caller, child.name());
            continue;
        }
        Value value;
        // readPlistNode fails only on the depth limit, and that failure travels up and rejects the
        // whole list.
        if (!readPlistNode(child, value, depth + 1, caller)) return false;
        out[key] = std::move(value);
        haveKey = false;
    }
    return true;
}

// Converts one element and recurses for containers. The top element has depth 0 and each nested
// value adds one, so depth 256 is still read and 257 is refused. `out` is assigned only once a
// container has been read completely.
bool readPlistNode(const pugi::xml_node& node, Value& out, int depth, const char* caller)
{
    if (depth > kMaxPlistDepth) {
        log("%s: property list nested deeper than %d levels", caller, kMaxPlistDepth);
        return false;
    }
    const char* name = node.name();
    if (std::strcmp(name, "dict") == 0) {
        ValueMap map;
        if (!readPlistDict(node, map, depth, caller)) return false;
        out = std::move(map);
    } else if (std::strcmp(name, "array") == 0) {
        ValueVector vec;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            Value item;
            if (!readPlistNode(child, item, depth + 1, caller)) return false;
            vec.push_back(std::move(item));
        }
        out = std::move(vec);
    } else if (std::strcmp(name, "string") == 0 || std::strcmp(name, "date") == 0) {
        // A date is kept as its text, not converted.
        out = std::string(node.text().get());
    } else if (std::strcmp(name, "integer") == 0) {
        int64_t v = Value(node.text().get()).asInt64();
        // Numbers that fit are stored as int, larger ones as int64_t: with a 32-bit int,
        // 2147483647 becomes an int and 2147483648 does not.
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) {
            out = static_cast<int>(v);
        } else {
            out = v;
        }
    } else if (std::strcmp(name, "real") == 0) {
        out = Value(node.text().get()).asDouble();
    } else if (std::strcmp(name, "true") == 0) {
        out = true;
    } else if (std::strcmp(name, "false") == 0) {
        out = false;
    } else {
        // Still returns true, so one unknown element costs only its own value and not the rest of
        // the list.
        log("%s: unsupported property list element <%s>, read as null", caller, name);
        out = Value();
    }
    return true;
}

// The top value of a property list, or null when the text is not one.
Value parsePlist(const char* bytes, size_t size, const std::string& source, const char* caller)
{
    pugi::xml_document doc;
    // The size is passed along, so the bytes need no terminating zero.
    pugi::xml_parse_result result = doc.load_buffer(bytes, size);
    if (!result) {
        log("%s: %s is not valid XML: %s at offset %td", caller, source.c_str(),
            result.description(), result.offset);
        return Value();
    }
    pugi::xml_node top = doc.document_element();
    // The <plist> wrapper is optional: inside it the first child element is the value, while a
    // bare <dict> root is used directly. An empty wrapper gives a null node, caught below.
    if (top && std::strcmp(top.name(), "plist") == 0) {
        top = top.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
    }
    if (!top) {
        log("%s: %s holds no property list", caller, source.c_str());
        return Value();
    }
    Value value;
    if (!readPlistNode(top, value, 0, caller)) return Value();
    return value;
}

// --- chunk decoder ---

// xorshift64* byte stream seeded from the password.
class KeyStream {
public:
    // The same password always gives the same stream from its first byte, which decoding depends
    // on.
    explicit KeyStream(const char* password)
    {
        _state = fnv1a(password, std::strlen(password));
        // A xorshift state of zero stays zero forever and would give only zero bytes, leaving the
        // payload as it was.
        if (_state == 0) _state = 0x9E3779B97F4A7C15ULL;
    }

    // Steps the generator once per eight bytes and hands the word out lowest byte first:
    // 0x1122334455667788 gives 0x88, 0x77 and so on to 0x11. Shifts, multiplier and byte order are
    // part of the chunk format; changing one makes existing encoded chunks unreadable.
    unsigned char next()
    {
        if (_left == 0) {
            _state ^= _state >> 12;
            _state ^= _state << 25;
            _state ^= _state >> 27;
            _word = _state * 0x2545F4914F6CDD1DULL;
            _left = 8;
        }
        auto byte = static_cast<unsigned char>(_word & 0xFF);
        _word >>= 8;
        --_left;
        return byte;
    }

private:
    uint64_t _state;
    uint64_t _word = 0;
    // Bytes of _word not yet handed out. It starts at 0, so the first call to next() steps the
    // generator before returning anything.
    int _left = 0;
};

} // namespace

FileUtils* FileUtils::getInstance()
{
    // Held over both the test and the creation, so two threads cannot each build an instance.
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (!s_instance) s_instance.reset(new FileUtils());
    return s_instance.get();
}

// The next getInstance builds a new object with default settings, so paths and decoder texts must
// be set again.
void FileUtils::destroyInstance()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    s_instance.reset();
}

// The working directory and the environment are read once, here; later changes to them do not move
// these paths.
FileUtils::FileUtils()
    : _defaultResRootPath(defaultResourceRoot()),
      _writablePath(defaultWritablePath()),
      _decoderKeyText(kDefaultDecoderKeyText),
      _decoderSignature(kDefaultDecoderSignature)
{
}

FileUtils::~FileUtils() = default;

void FileUtils::setDefaultResourceRootPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // The trailing slash lets the lookups join folder and name by plain concatenation.
    _defaultResRootPath = withSlash(path);
}

std::string FileUtils::getDefaultResourceRootPath() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Returned by value, so the copy is made while the lock is held.
    return _defaultResRootPath;
}

// Stores the text only; the folder is neither checked nor created.
void FileUtils::setWritablePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _writablePath = withSlash(path);
}

std::string FileUtils::getWritablePath() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _writablePath;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Stored without adding slashes; resolveFolder does that during each lookup.
    _searchPaths = searchPaths;
}

std::vector<std::string> FileUtils::getSearchPaths() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _searchPaths;
}

// An entry put in front is tried before all others, so its files hide those of the same name
// further back. Duplicates are kept.
void FileUtils::addSearchPath(const std::string& path, bool front)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (front) {
        _searchPaths.insert(_searchPaths.begin(), path);
    } else {
        _searchPaths.push_back(path);
    }
}

// With root "/game/", "res" becomes "/game/res/" and "/data" becomes "/data/". lookupFolders calls
// this with _mutex held, so it takes the root as an argument: a locking getter would deadlock
// here.
std::string FileUtils::resolveFolder(const std::string& entry, const std::string& root) const
{
    if (isAbsolutePath(entry)) return withSlash(entry);
    return withSlash(root + entry);
}

// For root "/game/" and search paths "res" and "/data" the result is "/game/res/", "/data/",
// "/game/". Being a copy, it lets callers query the disk without blocking threads that change the
// settings.
std::vector<std::string> FileUtils::lookupFolders() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::string> folders;
    folders.reserve(_searchPaths.size() + 1);
    for (const auto& entry : _searchPaths) folders.push_back(resolveFolder(entry, _defaultResRootPath));
    folders.push_back(_defaultResRootPath);
    return folders;
}

bool FileUtils::isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }

std::string FileUtils::fullPathForFilename(const std::string& filename) const
{
    if (filename.empty()) return "";
    // An absolute path is not checked for existence, so a non-empty result does not prove that the
    // file is there.
    if (isAbsolutePath(filename)) return filename;
    for (const auto& folder : lookupFolders()) {
        std::string candidate = folder + filename;
        if (isRegularFile(candidate)) return candidate;
    }
    return "";
}

bool FileUtils::isFileExist(const std::string& filename) const
{
    if (filename.empty()) return false;
    // Needs its own check, because fullPathForFilename returns absolute paths unchecked.
    if (isAbsolutePath(filename)) return isRegularFile(filename);
    return !fullPathForFilename(filename).empty();
}

bool FileUtils::isDirectoryExist(const std::string& dirPath) const
{
    if (dirPath.empty()) return false;
    if (isAbsolutePath(dirPath)) return isFolder(dirPath);
    // Searches on its own, since fullPathForFilename passes over folders.
    for (const auto& folder : lookupFolders()) {
        if (isFolder(folder + dirPath)) return true;
    }
    return false;
}

bool FileUtils::createDirectory(const std::string& dirPath) const
{
    if (dirPath.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(dirPath, ec);
    // The folder itself decides, not the return value of create_directories, which is false when
    // the folder already existed.
    if (isFolder(dirPath)) return true;
    log("FileUtils::createDirectory: cannot create %s: %s", dirPath.c_str(), ec ? ec.message().c_str() : "not a folder");
    return false;
}

bool FileUtils::removeFile(const std::string& filepath) const
{
    // lstat looks at the link itself, so a link to a folder is removed like a file and its target
    // stays. A missing file returns false without a log line.
    struct stat st;
    if (filepath.empty() || ::lstat(filepath.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
        log("FileUtils::removeFile: %s is a folder, not removed", filepath.c_str());
        return false;
    }
    if (::unlink(filepath.c_str()) != 0) {
        log("FileUtils::removeFile: cannot remove %s: %s", filepath.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

bool FileUtils::removeDirectory(const std::string& dirPath) const
{
    if (dirPath.empty()) return false;
    struct stat st;
    // Strip trailing slashes so that a link to a folder is removed as a link.
    std::string path = dirPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // A path that is already gone counts as removed; other errors, such as denied access, do not.
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    // lstat reports a link as a link, so isFolder asks about its target. Files, links to files and
    // dangling links are refused.
    if (!S_ISDIR(st.st_mode) && !(S_ISLNK(st.st_mode) && isFolder(path))) {
        log("FileUtils::removeDirectory: %s is not a folder", dirPath.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) {
        log("FileUtils::removeDirectory: cannot remove %s: %s", dirPath.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

// On POSIX an existing file at the new path is replaced, and a move to another file system fails.
bool FileUtils::renameFile(const std::string& oldFullPath, const std::string& newFullPath) const
{
    if (std::rename(oldFullPath.c_str(), newFullPath.c_str()) != 0) {
        log("FileUtils::renameFile: cannot rename %s to %s: %s", oldFullPath.c_str(), newFullPath.c_str(),
            std::strerror(errno));
        return false;
    }
    return true;
}

bool FileUtils::renameFile(const std::string& dirPath, const std::string& oldName, const std::string& newName) const
{
    std::string folder = withSlash(dirPath);
    return renameFile(folder + oldName, folder + newName);
}

long FileUtils::getFileSize(const std::string& filepath) const
{
    std::string full = fullPathForFilename(filepath);
    struct stat st;
    // This stat is also what catches missing absolute paths, which the lookup lets through. An
    // empty file gives 0, not -1.
    if (full.empty() || ::stat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return static_cast<long>(st.st_size);
}

void FileUtils::listFilesInDirectory(const std::string& dirPath, std::vector<std::string>& entries) const
{
    std::string folder;
    if (isAbsolutePath(dirPath)) {
        folder = dirPath;
    } else {
        // The first folder that matches is the only one listed; folders of the same name further
        // along are not merged in.
        for (const auto& candidate : lookupFolders()) {
            if (isFolder(candidate + dirPath)) {
                folder = candidate + dirPath;
                break;
            }
        }
    }
    if (folder.empty() || !isFolder(folder)) {
        log("FileUtils::listFilesInDirectory: no folder %s", dirPath.c_str());
        return;
    }
    folder = withSlash(folder);
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        log("FileUtils::listFilesInDirectory: cannot read %s: %s", folder.c_str(), ec.message().c_str());
        return;
    }
    std::vector<std::string> found;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        // directory_iterator skips "." and "..", but be explicit about the contract.
        if (name == "." || name == "..") continue;
        std::error_code typeEc;
        // is_directory follows links, hence the second test. A link to a folder gets no slash,
        // because with one lstat in removeFile would see the folder behind it and refuse.
        bool dir = it->is_directory(typeEc) && !it->is_symlink(typeEc);
        found.push_back(folder + name + (dir ? "/" : ""));
    }
    // A listing that broke off still delivers the entries read so far.
    if (ec) log("FileUtils::listFilesInDirectory: listing of %s cut short: %s", folder.c_str(), ec.message().c_str());
    // The file system gives no fixed order. Only the new entries are sorted; those already in
    // `entries` keep their places in front.
    std::sort(found.begin(), found.end());
    entries.insert(entries.end(), found.begin(), found.end());
}

std::vector<std::string> FileUtils::listFiles(const std::string& dirPath) const
{
    std::vector<std::string> entries;
    listFilesInDirectory(dirPath, entries);
    return entries;
}

// Missing, unreadable and empty files all give a null Data; only the empty one does so without a
// log line.
Data FileUtils::getDataFromFile(const std::string& filename) const
{
    Data data;
    std::string full = fullPathForFilename(filename);
    if (full.empty()) {
        log("FileUtils::getDataFromFile: no file %s", filename.c_str());
        return data;
    }
    if (!readWholeFile(full, data)) log("FileUtils::getDataFromFile: cannot read %s", full.c_str());
    return data;
}

std::string FileUtils::getStringFromFile(const std::string& filename) const
{
    Data data = getDataFromFile(filename);
    if (data.isNull()) return "";
    // The explicit length keeps zero bytes inside the file.
    return std::string(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()));
}

bool FileUtils::writeStringToFile(const std::string& dataStr, const std::string& fullPath) const
{
    return writeWholeFile(fullPath, dataStr.data(), dataStr.size(), "FileUtils::writeStringToFile");
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath) const
{
    return writeWholeFile(fullPath, data.getBytes(), data.isNull() ? 0 : static_cast<size_t>(data.getSize()),
                          "FileUtils::writeDataToFile");
}

ValueMap FileUtils::getValueMapFromFile(const std::string& filename) const
{
    std::string full = fullPathForFilename(filename);
    Data data;
    if (full.empty() || !readWholeFile(full, data)) {
        log("FileUtils::getValueMapFromFile: cannot read %s", filename.c_str());
        return ValueMap();
    }
    // An empty file was read successfully but has nothing to parse, so it gets its own message.
    if (data.isNull()) {
        log("FileUtils::getValueMapFromFile: %s is empty", full.c_str());
        return ValueMap();
    }
    Value top = parsePlist(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()), full,
                           "FileUtils::getValueMapFromFile");
    if (top.getType() != Value::Type::MAP) {
        // A null value was already logged during parsing; only a wrong type still needs a line.
        if (!top.isNull()) log("FileUtils::getValueMapFromFile: %s does not hold a dict", full.c_str());
        return ValueMap();
    }
    // Moves the map out of the local value instead of copying the whole tree.
    return std::move(top.asValueMap());
}

ValueMap FileUtils::getValueMapFromData(const char* filedata, int filesize) const
{
    // The sign is tested before the cast, since a negative size would become a huge size_t.
    if (filedata == nullptr || filesize <= 0) {
        log("FileUtils::getValueMapFromData: no data");
        return ValueMap();
    }
    Value top = parsePlist(filedata, static_cast<size_t>(filesize), "data", "FileUtils::getValueMapFromData");
    if (top.getType() != Value::Type::MAP) {
        if (!top.isNull()) log("FileUtils::getValueMapFromData: the data does not hold a dict");
        return ValueMap();
    }
    return std::move(top.asValueMap());
}

ValueVector FileUtils::getValueVectorFromFile(const std::string& filename) const
{
    std::string full = fullPathForFilename(filename);
    Data data;
    // Unlike getValueMapFromFile, an empty file is reported here as unreadable.
    if (full.empty() || !readWholeFile(full, data) || data.isNull()) {
        log("FileUtils::getValueVectorFromFile: cannot read %s", filename.c_str());
        return ValueVector();
    }
    Value top = parsePlist(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()), full,
                           "FileUtils::getValueVectorFromFile");
    if (top.getType() != Value::Type::VECTOR) {
        if (!top.isNull()) log("FileUtils::getValueVectorFromFile: %s does not hold an array", full.c_str());
        return ValueVector();
    }
    return std::move(top.asValueVector());
}

// The first hash counts as round one, so `rounds` of 1 or less gives a single pass and 3 runs the
// loop for r = 1 and 2. Each further round hashes the previous hash, with r mixed into its start
// value, and then the text again.
std::string FileUtils::obscurePassword(const std::string& text, int rounds)
{
    uint64_t hash = fnv1a(text.data(), text.size());
    for (int r = 1; r < rounds; ++r) {
        hash = fnv1a(&hash, sizeof(hash), hash ^ static_cast<uint64_t>(r));
        hash = fnv1a(text.data(), text.size(), hash);
    }
    static const char digits[] = "0123456789abcdef";
    // Filled from the last digit backwards, so the password always has 16 digits: a hash of 0x2a
    // gives "000000000000002a".
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i) {
        out[static_cast<size_t>(i)] = digits[hash & 0xF];
        hash >>= 4;
    }
    return out;
}

// All checks come before the first change, so false means that chunk and `size` are untouched.
// With the default 8-byte signature a chunk of 20 bytes ends up with `size` 12.
bool FileUtils::TovinBuffer(const char* password, const char* signature, unsigned char* chunk,
                            unsigned int& size) const
{
    if (password == nullptr || signature == nullptr || chunk == nullptr) return false;
    size_t sigLength = std::strlen(signature);
    // An empty signature would match every chunk, and plain ones would be scrambled.
    if (sigLength == 0) {
        log("FileUtils::TovinBuffer: the decoder signature is empty, chunk left unchanged");
        return false;
    }
    // The length test keeps memcmp inside the chunk and the subtraction below from wrapping
    // around.
    if (size < sigLength || std::memcmp(chunk, signature, sigLength) != 0) return false;
    size_t payload = size - sigLength;
    // Source and target overlap, which memcpy does not allow.
    std::memmove(chunk, chunk + sigLength, payload);
    KeyStream stream(password);
    // XOR undoes itself, so each payload byte must meet the same stream byte as in encoding; the
    // stream therefore starts anew for each chunk, after the signature.
    for (size_t i = 0; i < payload; ++i) chunk[i] ^= stream.next();
    size = static_cast<unsigned int>(payload);
    return true;
}

// TovinBuffer does not read these members; the caller fetches the texts and passes them in.
void FileUtils::setDecoderTexts(const std::string& keyText, const std::string& signature)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _decoderKeyText = keyText;
    _decoderSignature = signature;
}

// The raw key text, which has to go through obscurePassword before it serves as the password of
// TovinBuffer.
std::string FileUtils::getDecoderKeyText() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _decoderKeyText;
}

std::string FileUtils::getDecoderSignature() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _decoderSignature;
}

} // namespace cocos2d
