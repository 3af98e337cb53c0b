#pragma once
// The description data of every frame animation: the frame tables of the
// animation files (binary tables from the resource server, or sprite-sheet
// plists as a fallback), the step sequences of effects and actions with their
// sound cues, four id sets, and per-file anchor corrections. The files come
// from the resource server, so every count, key and length in them is checked.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/changeoffset.h"
#include "assets/effectinfo.h"
#include "assets/framedata.h"
#include "cocos2d.h"

class BinManager {
public:
    // Slots (dirs x frames) one frame-table file may ask for in total.
    static constexpr int64_t kMaxSlotsPerFile = 16 * 1024 * 1024;

    static BinManager* getInstance();

    BinManager() = default;
    virtual ~BinManager() = default;
    BinManager(const BinManager&) = delete;
    BinManager& operator=(const BinManager&) = delete;

    // Offset corrections of type; must come before the loadBiz of that type.
    void loadDiff(int type, const std::string& path);
    // Frame tables of type, then the text tables that follow the type
    // (0: nodir, simple, action; 1: idle, prepare; 4: effect, sound).
    void loadBiz(int type, const std::string& path);
    // Sprite-sheet fallback: a plist whose frame names are keys
    // (dir * 10000 + frame) becomes the table of its file id.
    virtual void loadPlist(int type, const std::string& path);

    void loadActionInfo();
    void loadEffectInfo();
    void loadSoundInfo();
    void loadNoDir();
    void loadSimpleFile();
    void loadDoubleIdle();
    void loadDoublePrepare();

    FrameData* getFrameData(int type, int id);
    EffectInfo* getActionInfo(unsigned id);
    EffectInfo* getEffectInfo(int id);
    bool isNoDir(int id) const;
    bool isSimpleFile(int id) const;
    bool isDoubleIdle(int id) const;
    bool isDoublePrepare(int id) const;
    cocos2d::Vec2 getChangeOffset(int type, int id) const;

    // Parsers over data already in memory; the load* calls read the file and
    // hand it here. Also the entry points of the fuzz targets.
    // Frame tables only; source names the data in log lines.
    void loadBizData(int type, const unsigned char* data, size_t size, const std::string& source);
    void loadDiffText(int type, const std::string& text);
    void loadEffectText(const std::string& text, bool actions);
    void loadSoundText(const std::string& text);
    void loadIdSetText(const std::string& text, std::unordered_map<int, int>& set);
    // Builds the table of a plist's "frames" dictionary; false when it gives no
    // frame. Frames whose name is no number, or whose key does not fit a table
    // within the size caps, are skipped with a log line; of two frames with
    // one key the first in order wins: order lists the names as the file
    // writes them, names it lacks follow in name order.
    bool loadPlistData(int type, const cocos2d::ValueMap& plist, const std::string& path,
                       const std::vector<std::string>& order = {});

    std::unordered_map<int, int>& noDirSet() { return noDirIds; }
    std::unordered_map<int, int>& simpleSet() { return simpleIds; }
    std::unordered_map<int, int>& doubleIdleSet() { return doubleIdleIds; }
    std::unordered_map<int, int>& doublePrepareSet() { return doublePrepareIds; }

private:
    void loadTextFile(const std::string& path, std::string& text) const;

    std::unordered_map<int, std::unordered_map<int, std::unique_ptr<FrameData>>> frameTables;
    std::unordered_map<int, std::unique_ptr<EffectInfo>> actionInfos;
    std::unordered_map<int, std::unique_ptr<EffectInfo>> effectInfos;
    std::unordered_map<int, int> noDirIds;
    std::unordered_map<int, int> simpleIds;
    std::unordered_map<int, int> doubleIdleIds;
    std::unordered_map<int, int> doublePrepareIds;
    std::unordered_map<int64_t, std::unique_ptr<changeOffset>> changeOffsets;
};
