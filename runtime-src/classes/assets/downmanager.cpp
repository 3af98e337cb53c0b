/*
 * Feeds a queue of relative paths to the engine's downloader and, separately, unpacks zip
 * archives. requestAdd fills the queue, a scheduler tick calls onDownLoad to start the head path,
 * and the downloader's callbacks end in onSuccess or failDownload. Both of these take the path off
 * the queue, store its state and clear _busy before they raise the script event. The allow switch,
 * the URL and the save path must be set before requestAdd accepts anything. decompress uses none
 * of the queue's state.
 */
#include "assets/downmanager.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <minizip/unzip.h>

#include "assets/pathcheck.h"
#include "cocos2d.h"
#include "core/boundedunzip.h"
#include "core/luaeventlistener.h"
#include "core/utilex.h"

using cocos2d::FileUtils;

namespace {

const char* const kTickKey = "download";
constexpr float kTickInterval = 1.0f;
// Limit for an entry name in an archive; decompress refuses names of 512 bytes or more, so 511 is
// the longest accepted.
constexpr int kNameBufferSize = 512;

constexpr int kEventDone = 35;
constexpr int kEventProgress = 36;
constexpr int kEventFailed = 37;

// Does nothing when no script listens for the event id, so the handler name is looked up only for
// a registered one.
void raisePathEvent(int id, const std::string& path)
{
    if (!LuaEventListener::isLuaEventListener(id)) return;
    LuaEventListener::doLuaFuncBySSS(LuaEventListener::handlerNames[id].c_str(), path.c_str(), "", "");
}

// Gives the path check and the target path one form of separator, whichever kind the archive was
// written with.
std::string withSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Copies the current entry of zip into target, no more than it declares;
// false (logged, target removed) when the file cannot be made, the entry
// cannot be opened or read, holds more or less than it declares, fails its
// checksum, or a write comes up short. The entry is closed either way.
bool extractEntry(unzFile zip, const std::string& name, const std::string& target)
{
    FILE* out = std::fopen(target.c_str(), "wb");
    if (!out) {
        cocos2d::log("DownManager : can not create decompress destination file %s\n", target.c_str());
        return false;
    }
    int code = 0;
    const BoundedUnzip::Result result = BoundedUnzip::copyEntry(zip, out, code);
    bool ok = result == BoundedUnzip::Result::Ok;
    if (result == BoundedUnzip::Result::OpenFailed) {
        cocos2d::log("DownManager : can not extract file %s\n", name.c_str());
    } else if (result == BoundedUnzip::Result::WriteFailed) {
        cocos2d::log("DownManager : can not write decompressed file %s\n", target.c_str());
    } else if (!ok) {
        cocos2d::log("DownManager : can not read zip file %s, error code is %d (%s)\n", name.c_str(), code,
                     BoundedUnzip::describe(result));
    }
    // Closing flushes buffered bytes, so a full disk may show up only here. fclose comes first in
    // the condition so that it runs even after a failed copy; testing ok avoids a second log line.
    if (std::fclose(out) != 0 && ok) {
        cocos2d::log("DownManager : can not write decompressed file %s\n", target.c_str());
        ok = false;
    }
    // Removed only after the file is closed, so that a partial file is not left to be taken for a
    // complete one.
    if (!ok) FileUtils::getInstance()->removeFile(target);
    return ok;
}

} // namespace

bool DownManager::s_allowDown = false;
uint32_t DownManager::s_timeoutSeconds = DownManager::DEFAULT_TIMEOUT_SECONDS;

DownManager* DownManager::getInstance()
{
    static std::unique_ptr<DownManager> instance;
    if (!instance) instance = std::make_unique<DownManager>();
    return instance.get();
}

void DownManager::setAllowDown(bool allow) { s_allowDown = allow; }

bool DownManager::isAllowDown() { return s_allowDown; }

void DownManager::setTimeoutSeconds(uint32_t seconds) { s_timeoutSeconds = seconds; }

DownManager::DownManager() : _scheduler(cocos2d::Director::getInstance()->getScheduler())
{
    // Held so that the destructor can unschedule the tick whatever became of the Director.
    _scheduler->retain();
    cocos2d::network::DownloaderHints hints;
    // This cap is not what limits the downloads: _busy lets onDownLoad start only one at a time.
    hints.countOfMaxProcessingTasks = 5000;
    hints.timeoutInSeconds = s_timeoutSeconds;
    hints.tempFileNameSuffix = "temp";
    hints.maxBodyBytes = MAX_BODY_BYTES;
    _downloader = std::make_unique<cocos2d::network::Downloader>(hints);
    // The identifier is the relative path that onDownLoad gave the task; it is the key into _queue
    // and _states, not the full local name.
    _downloader->setOnFileTaskSuccess(
        [this](const cocos2d::network::DownloadTask& task) { onSuccess(task.identifier); });
    _downloader->setOnTaskError([this](const cocos2d::network::DownloadTask& task, int, int, const std::string&) {
        onError(task.identifier);
    });
    _downloader->setOnTaskProgress([this](const cocos2d::network::DownloadTask& task, int64_t, int64_t received,
                                          int64_t expected) {
        onProgress(task.identifier, static_cast<double>(received), static_cast<double>(expected));
    });
}

DownManager::~DownManager()
{
    // The downloader goes first: its queued callbacks are dropped with it.
    _downloader.reset();
    _scheduler->unschedule(kTickKey, this);
    _scheduler->release();
}

void DownManager::scheduleTick()
{
    // One timer per manager, identified by the key and this, serves the whole queue however many
    // paths are added.
    if (_scheduler->isScheduled(kTickKey, this)) return;
    _scheduler->schedule([this](float) { onDownLoad(); }, this, kTickInterval, false, kTickKey);
}

// The answer of the file search is stored, so a file that appears or vanishes later by other means
// does not change it. Asking about a missing file stores 0 and thereby schedules the tick, which
// stops again if it finds nothing queued.
int DownManager::getDownLoadState(const std::string& path)
{
    auto it = _states.find(path);
    if (it != _states.end()) return it->second;
    const int state = FileUtils::getInstance()->isFileExist(path) ? 4 : 0;
    setDownLoadState(path, state);
    return state;
}

void DownManager::setDownLoadState(const std::string& path, int state)
{
    _states[path] = state;
    if (state == 0) scheduleTick();
}

void DownManager::requestAdd(const std::string& path, bool force)
{
    if (!s_allowDown || path.empty() || _savePath.empty() || _url.empty()) return;
    // Has to precede the state test below, which would otherwise turn away a path that is already
    // present at 4.
    if (force) setDownLoadState(path, 0);
    // Any positive state blocks the request, including values of their own that scripts have
    // stored.
    if (getDownLoadState(path) > 0) return;
    _queue.push_back(path);
    setDownLoadState(path, 1);
    // A path already at 0 does not pass through a change to 0 here, so the
    // queue itself keeps the tick alive.
    scheduleTick();
}

bool DownManager::onDownLoad()
{
    // The tick stays scheduled in this case, so a queue that was filled earlier goes on by itself
    // once downloads are allowed again.
    if (!s_allowDown || !_downloader || _savePath.empty() || _url.empty()) return false;
    if (_busy) return true;
    if (_queue.empty()) {
        _scheduler->unschedule(kTickKey, this);
        return false;
    }

    // A copy, because failDownload erases the queue entry while the path is still needed for the
    // event.
    const std::string path = _queue.front();
    setDownLoadState(path, 2);
    _busy = true;
    const std::string remote = _url + path;
    cocos2d::log("GET RES %s", remote.c_str());

    // The failure event runs script code, which may delete this manager (a
    // script-made one whose last reference it drops): nothing of it is read then.
    const std::weak_ptr<const bool> alive = _alive;
    const std::string local = PathCheck::join(_savePath, path, "DownManager::onDownLoad");
    if (local.empty()) {
        // An empty result from the join counts as a failed download, so the path leaves the queue
        // and cannot block those behind it.
        failDownload(path);
        // _busy is a member, so the test of alive has to come first. failDownload has cleared
        // _busy; it is true here only if the event's script started another download.
        return !alive.expired() && _busy;
    }
    const size_t slash = local.rfind('/');
    // The folder part keeps its slash: for "save/ui/a.png" the last slash is at 7 and "save/ui/"
    // is created. A name without a slash needs no folder.
    if (slash != std::string::npos && !FileUtils::getInstance()->createDirectory(local.substr(0, slash + 1))) {
        cocos2d::log("DownManager::onDownLoad can not create folder of %s", local.c_str());
        failDownload(path);
        return !alive.expired() && _busy;
    }
    _downloader->createDownloadFileTask(remote, local, path);
    return true;
}

// _busy is left as it is, so nothing new starts until the running download reports. Its callback
// then still stores 4 or 0 for the path. The states are written directly, without scheduling a
// tick.
void DownManager::clearDown()
{
    _queue.clear();
    for (auto& entry : _states) {
        if (entry.second < 4) entry.second = 0;
    }
}

void DownManager::removeFromQueue(const std::string& path)
{
    // Finding nothing is normal: clearDown may have emptied the queue while the download was
    // running.
    auto it = std::find(_queue.begin(), _queue.end(), path);
    if (it != _queue.end()) _queue.erase(it);
}

void DownManager::onSuccess(const std::string& path)
{
    removeFromQueue(path);
    setDownLoadState(path, 4);
    _busy = false;
    // Raised last, with state and queue already settled: the script may request or start the next
    // download from its handler, or delete this manager, and no member is read afterwards.
    raisePathEvent(kEventDone, path);
}

void DownManager::onError(const std::string& path) { failDownload(path); }

// A failed path is not queued again by itself. Its state of 0 lets a later requestAdd accept it
// without force.
void DownManager::failDownload(const std::string& path)
{
    removeFromQueue(path);
    setDownLoadState(path, 0);
    _busy = false;
    raisePathEvent(kEventFailed, path);
}

// The byte counts travel as doubles because the script call takes numbers; sizes up to
// MAX_BODY_BYTES are exact in a double.
void DownManager::onProgress(const std::string& path, double received, double expected)
{
    if (!LuaEventListener::isLuaEventListener(kEventProgress)) return;
    LuaEventListener::doLuaFuncBySNN(LuaEventListener::handlerNames[kEventProgress].c_str(), path.c_str(),
                                     received, expected);
}

bool DownManager::decompress(const std::string& zipPath)
{
    const size_t cut = zipPath.find_last_of("/\\");
    if (cut == std::string::npos) {
        cocos2d::log("DownManager : no root path specified for zip file %s\n", zipPath.c_str());
        return false;
    }
    // Keeps the separator so that entry names can be appended directly: "upd/pack.zip" gives
    // "upd/".
    const std::string root = zipPath.substr(0, cut + 1);

    // From here on every return has to close zip first.
    unzFile zip = unzOpen(zipPath.c_str());
    if (!zip) {
        cocos2d::log("DownManager : can not open downloaded zip file %s\n", zipPath.c_str());
        return false;
    }
    unz_global_info globalInfo;
    if (unzGetGlobalInfo(zip, &globalInfo) != UNZ_OK) {
        cocos2d::log("DownManager : can not read file global info of %s\n", zipPath.c_str());
        unzClose(zip);
        return false;
    }
    // The declared sizes are added up before anything is written, so an archive over the limit
    // leaves no files behind. The copy in extractEntry holds each entry to its declared size,
    // which makes this total binding.
    uint64_t declared = 0;
    if (!BoundedUnzip::declaredTotal(zip, declared)) {
        cocos2d::log("DownManager : can not read compressed file info\n");
        unzClose(zip);
        return false;
    }
    if (declared > BoundedUnzip::MAX_TOTAL_BYTES) {
        cocos2d::log("DownManager : refused zip file %s, its entries declare %llu bytes, over the limit of %llu\n",
                     zipPath.c_str(), static_cast<unsigned long long>(declared),
                     static_cast<unsigned long long>(BoundedUnzip::MAX_TOTAL_BYTES));
        unzClose(zip);
        return false;
    }

    for (uLong i = 0; i < globalInfo.number_entry; ++i) {
        // One zeroed byte more than the size passed to minizip, which adds no terminator when a
        // name fills the buffer. size_filename reports the full length even if the copy was cut.
        char rawName[kNameBufferSize + 1] = {};
        unz_file_info info;
        if (unzGetCurrentFileInfo(zip, &info, rawName, kNameBufferSize, nullptr, 0, nullptr, 0) != UNZ_OK) {
            cocos2d::log("DownManager : can not read compressed file info\n");
            unzClose(zip);
            return false;
        }
        const std::string name = withSlashes(rawName);
        // A name cut short by the buffer would name a different file.
        if (info.size_filename >= kNameBufferSize || !PathCheck::isSafeRelative(name)) {
            cocos2d::log("DownManager : can not extract file %s\n", name.c_str());
            unzClose(zip);
            return false;
        }
        const std::string target = root + name;

        // A trailing slash marks a folder entry, which has no data to extract; the slash is cut
        // off before the folder is created.
        if (name.back() == '/') {
            if (!FileUtils::getInstance()->createDirectory(target.substr(0, target.size() - 1))) {
                cocos2d::log("DownManager : can not create directory %s\n", target.c_str());
                unzClose(zip);
                return false;
            }
        } else {
            // Folders the archive does not list are made here, inside root:
            // the name passed the path check above.
            UtilEx::makeDirectory(target.substr(0, target.rfind('/') + 1));
            // A failure stops the whole archive, and files from earlier entries stay in place.
            if (!extractEntry(zip, name, target)) {
                unzClose(zip);
                return false;
            }
        }

        // Not called after the last entry, where minizip reports the end of the list as an error.
        // An archive without entries skips the loop and succeeds.
        if (i + 1 < globalInfo.number_entry && unzGoToNextFile(zip) != UNZ_OK) {
            cocos2d::log("DownManager : can not read next file for decompressing\n");
            unzClose(zip);
            return false;
        }
    }
    unzClose(zip);
    return true;
}
