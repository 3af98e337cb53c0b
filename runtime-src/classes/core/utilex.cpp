/*
 * Names the data folders and reads, writes, copies and unpacks files. A copy is a whole-file read
 * followed by a write, and writing makes missing parent folders first. Unpacking adds up the
 * declared sizes before it writes anything, then handles the entries one at a time until the list
 * ends or one fails. A file whose writing fails is removed, but files unpacked before a failed
 * entry stay on disk.
 */
#include "core/utilex.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <minizip/unzip.h>

#include "cocos2d.h"
#include "core/boundedunzip.h"
#include "platform/fileutils.h"

using cocos2d::FileUtils;

namespace {

constexpr int kMaxEntryName = 2048;

std::string withSlashes(std::string path)
{
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

// An entry name that would lead outside the destination folder.
bool isOutsideName(const std::string& name)
{
    // Just "/" is looked for here, so the name must have been through withSlashes first; otherwise
    // "..\x" would pass.
    if (!name.empty() && name[0] == '/') return true;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) {
        return true;
    }
    // Compares whole pieces between slashes: "a/../b" is refused, while "a..b" is an ordinary
    // name.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

// Copies the current entry into target, no more than it declares; false
// (logged, target removed) when the entry cannot be opened or read, holds
// more or less than it declares, fails its checksum, or a write fails.
bool copyEntry(unzFile zip, const std::string& zipPath, const std::string& name, const std::string& target)
{
    FILE* out = std::fopen(target.c_str(), "wb");
    if (!out) {
        cocos2d::log("Failed to create file: %s", target.c_str());
        return false;
    }
    int code = 0;
    const BoundedUnzip::Result result = BoundedUnzip::copyEntry(zip, out, code);
    bool ok = result == BoundedUnzip::Result::Ok;
    switch (result) {
    case BoundedUnzip::Result::Ok:
        break;
    case BoundedUnzip::Result::OpenFailed:
        cocos2d::log("Failed to open current file in zip: %s", zipPath.c_str());
        break;
    case BoundedUnzip::Result::BadChecksum:
        cocos2d::log("CRC error in %s from zip file: %s", name.c_str(), zipPath.c_str());
        break;
    case BoundedUnzip::Result::WriteFailed:
        cocos2d::log("Failed to write file: %s", target.c_str());
        break;
    default:
        cocos2d::log("Failed to read %s from zip file: %s (%s, error %d)", name.c_str(), zipPath.c_str(),
                     BoundedUnzip::describe(result), code);
        break;
    }
    // Closing writes out what is still buffered, so a full disk may show up only here. The file is
    // closed in every case; testing ok second avoids logging a second error for one that already
    // failed.
    if (std::fclose(out) != 0 && ok) {
        cocos2d::log("Failed to write file: %s", target.c_str());
        ok = false;
    }
    if (!ok) FileUtils::getInstance()->removeFile(target);
    return ok;
}

enum class EntryResult { Skipped, Folder, File, Failed };

// Unpacks the current entry of zip.
EntryResult unpackCurrentEntry(unzFile zip, const std::string& zipPath, const std::string& destDir)
{
    // One byte longer than the size passed to minizip and filled with zeros, because minizip adds
    // no terminator when a name fills the whole buffer.
    char rawName[kMaxEntryName + 1] = {};
    unz_file_info info;
    if (unzGetCurrentFileInfo(zip, &info, rawName, kMaxEntryName, nullptr, 0, nullptr, 0) != UNZ_OK) {
        cocos2d::log("Failed to read file info in zip: %s", zipPath.c_str());
        return EntryResult::Failed;
    }
    const std::string name = withSlashes(rawName);
    // Joined as they are, so destDir must end with a slash: "out" and "a.txt" would give
    // "outa.txt".
    const std::string target = destDir + name;
    // A name cut short by the buffer would name another file.
    if (info.size_filename >= static_cast<uLong>(kMaxEntryName)) {
        cocos2d::log("UtilEx::unZipFile refused an entry name of %lu bytes (%s...) in zip file: %s",
                     static_cast<unsigned long>(info.size_filename), name.substr(0, 64).c_str(), zipPath.c_str());
        return EntryResult::Failed;
    }

    // A skipped entry does not end the unpacking, unlike a failed one; the loop in unZipFile goes
    // on with the next.
    if (isOutsideName(name)) {
        cocos2d::log("UtilEx::unZipFile skipped %s in zip file: %s", name.c_str(), zipPath.c_str());
        return EntryResult::Skipped;
    }
    if (!name.empty() && name.back() == '/') {
        FileUtils::getInstance()->createDirectory(target);
        return EntryResult::Folder;
    }

    // An archive need not list its folders, or may list them after their files, so the file's
    // folder is made here.
    UtilEx::makeDirectory(target.substr(0, target.rfind('/') + 1));
    return copyEntry(zip, zipPath, name, target) ? EntryResult::File : EntryResult::Failed;
}

} // namespace

std::string UtilEx::getDataPath() { return FileUtils::getInstance()->getWritablePath(); }

std::string UtilEx::getUpDataPath() { return getDataPath() + "update/"; }

std::string UtilEx::getTempFile(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // Just the last part of the path is kept, so "a/x.png" and "b/x.png" share the temporary name
    // "temp/x.png.tmp".
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return getDataPath() + "temp/" + name + ".tmp";
}

std::string UtilEx::getParentDir(const std::string& path)
{
    const std::string turned = withSlashes(path);
    // Runs from the last character down to index 1 and stops at the first slash of a run: "a//b"
    // gives "a" and "a/b/" gives "a/b". Index 0 is not tested, so "/a" comes back whole, as does a
    // name without a slash.
    for (size_t i = turned.size(); i-- > 1;) {
        if (turned[i] == '/' && turned[i - 1] != '/') return turned.substr(0, i);
    }
    return turned;
}

bool UtilEx::makeDirectory(const std::string& path)
{
    // The added slash lets the loop treat the last folder like the others: "a/b" makes "a", then
    // "a/b". A leading slash and repeated ones make nothing.
    std::string walk = path + "/";
    bool result = true;
    for (size_t i = 0; i < walk.size(); ++i) {
        if (walk[i] == '\\') walk[i] = '/';
        if (walk[i] == '/' && i > 0 && walk[i - 1] != '/') {
            // Overwritten at each level, so the last folder alone decides the result; a failure
            // higher up does not matter if the full path can be made.
            result = FileUtils::getInstance()->createDirectory(walk.substr(0, i));
        }
    }
    if (!result) cocos2d::log("UtilEx:makeDirectory error: %s", path.c_str());
    return result;
}

unsigned char* UtilEx::readFileData(const std::string& path, int* size)
{
    if (size) *size = 0;
    cocos2d::Data data = FileUtils::getInstance()->getDataFromFile(path);
    if (data.isNull()) return nullptr;
    if (data.getSize() > INT_MAX) {
        cocos2d::log("UtilEx::readFileData file too large: %s", path.c_str());
        return nullptr;
    }
    unsigned char* bytes = data.getBytes();
    const int count = static_cast<int>(data.getSize());
    // Takes the block away from data, whose destructor would otherwise free it. From here it
    // belongs to the caller, who releases it with free(), as copyFile does.
    data.fastSet(nullptr, 0);
    if (size) *size = count;
    return bytes;
}

bool UtilEx::writeFile(const std::string& path, const unsigned char* bytes, int count)
{
    // A bare file name has no folder to make (its "parent" is the name itself).
    const std::string parent = getParentDir(path);
    // Both sides have their backslashes turned, since getParentDir returns the turned form when it
    // finds no parent.
    if (parent != withSlashes(path) && !makeDirectory(parent)) return false;

    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = true;
    // Null bytes or a count of 0 or less leave an empty file, which counts as success.
    if (bytes && count > 0) ok = std::fwrite(bytes, 1, static_cast<size_t>(count), out) == static_cast<size_t>(count);
    // Buffered output can fail after fwrite has reported success, so the flush and the close are
    // checked too. Any failure removes the partial file.
    if (std::fflush(out) != 0) ok = false;
    if (std::fclose(out) != 0) ok = false;
    if (!ok) {
        cocos2d::log("UtilEx::writeFile failed: %s", path.c_str());
        FileUtils::getInstance()->removeFile(path);
    }
    return ok;
}

bool UtilEx::copyFile(const std::string& source, const std::string& target)
{
    int size = 0;
    unsigned char* bytes = readFileData(source, &size);
    if (!bytes) return false;
    const bool ok = writeFile(target, bytes, size);
    std::free(bytes);
    return ok;
}

bool UtilEx::deleteFile(const std::string& path)
{
    FileUtils::getInstance()->removeFile(path);
    return true;
}

bool UtilEx::unZipFile(const std::string& zipPath, const std::string& destDir, const UnzipProgress& progress)
{
    unzFile zip = unzOpen(zipPath.c_str());
    if (!zip) {
        cocos2d::log("Failed to open zip file: %s", zipPath.c_str());
        return false;
    }
    if (unzGoToFirstFile(zip) != UNZ_OK) {
        cocos2d::log("Failed to go to first file in zip: %s", zipPath.c_str());
        unzClose(zip);
        return false;
    }

    uint64_t declared = 0;
    if (!BoundedUnzip::declaredTotal(zip, declared)) {
        cocos2d::log("Failed to read the entries of zip file: %s", zipPath.c_str());
        unzClose(zip);
        return false;
    }
    // Refused before the first entry is unpacked, so an archive over the limit leaves nothing
    // behind.
    if (declared > BoundedUnzip::MAX_TOTAL_BYTES) {
        cocos2d::log("UtilEx::unZipFile refused zip file %s: its entries declare %llu bytes, over the limit of %llu",
                     zipPath.c_str(), static_cast<unsigned long long>(declared),
                     static_cast<unsigned long long>(BoundedUnzip::MAX_TOTAL_BYTES));
        unzClose(zip);
        return false;
    }

    int written = 0;
    for (;;) {
        const EntryResult result = unpackCurrentEntry(zip, zipPath, destDir);
        if (result == EntryResult::Failed) {
            unzClose(zip);
            return false;
        }
        // Progress receives the running number of files written; folders and skipped entries are
        // not counted.
        if (result == EntryResult::File) {
            ++written;
            if (progress) progress(written);
        }
        const int next = unzGoToNextFile(zip);
        // The end of the list is the one way to success; every other way out closes the archive
        // and returns false.
        if (next == UNZ_END_OF_LIST_OF_FILE) break;
        if (next != UNZ_OK) {
            cocos2d::log("Failed to go to next file in zip: %s", zipPath.c_str());
            unzClose(zip);
            return false;
        }
    }
    unzClose(zip);
    return true;
}
