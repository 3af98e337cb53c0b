/*
 * Shares font atlases between callers and decides which font file stands in when the requested one
 * is missing or unreadable. A request is resolved to a full path, which together with size and
 * outline forms the key into one map. A hit raises the entry's user count, and a miss loads the
 * font and stores a new atlas. Each atlas handed out carries a reference that the caller returns
 * through releaseFontAtlas, and the last return drops the cache's own. Resolved names are kept
 * only until frameEnded.
 */
#include "2d/fontatlascache.h"

#include <unordered_map>
#include <unordered_set>

#include "2d/fontatlas.h"
#include "2d/fontfnt.h"
#include "2d/fontfreetype.h"
#include "base/log.h"
#include "base/oncelog.h"
#include "base/stringutils.h"
#include "platform/fileutils.h"

namespace cocos2d {

namespace {

// An atlas retained once by the cache, and how many callers hold it.
struct Entry {
    FontAtlas* atlas = nullptr;
    // Raised by cached and lowered by releaseFontAtlas; at 0 the entry is erased.
    int users = 0;
};

// Atlases by key. Main thread only. The map is left as it is at exit:
// releasing there could outlive FreeType.
std::unordered_map<std::string, Entry>& atlases()
{
    static std::unordered_map<std::string, Entry> map;
    return map;
}

// The installed system fonts that stand in for others: Chinese first, then
// the wide Latin, Greek and Cyrillic coverage of DejaVu.
const std::vector<std::string>& installedFallbacks()
{
    // Checked on the first call and fixed from then on; the list is empty when neither file is
    // installed.
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> found;
        for (const char* candidate :
             {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
            if (FileUtils::getInstance()->isFileExist(candidate)) found.emplace_back(candidate);
        }
        return found;
    }();
    return paths;
}

std::string& fallbackFont()
{
    // The default is worked out on first use; setFallbackFontFile writes through the same
    // reference. Empty means there is no fallback.
    static std::string path = installedFallbacks().empty() ? std::string() : installedFallbacks().front();
    return path;
}

// Font names already reported as missing, so each is logged once.
std::unordered_set<std::string>& reportedMissing()
{
    static std::unordered_set<std::string> names;
    return names;
}

void reportMissing(const std::string& fontFile, const char* why)
{
    // insert reports false for a name already in the set, so only the first reason is logged for
    // it.
    if (!reportedMissing().insert(fontFile).second) return;
    log("FontAtlasCache: font file %s %s, using the fallback font %s", fontFile.c_str(), why,
        fallbackFont().empty() ? "(none installed)" : fallbackFont().c_str());
}

// Font names found in this frame, and the lookup settings they were found
// under. Main thread only.
struct Resolved {
    std::vector<std::string> searchPaths;
    std::string root;
    std::unordered_map<std::string, std::string> fullPaths;
};

Resolved& resolvedThisFrame()
{
    static Resolved resolved;
    return resolved;
}

FontAtlas* cached(const std::string& key)
{
    auto it = atlases().find(key);
    if (it == atlases().end()) return nullptr;
    // Count and reference go up together, so each successful call needs its own releaseFontAtlas.
    ++it->second.users;
    it->second.atlas->retain();
    return it->second.atlas;
}

// The atlas arrives with only its autoreleased reference, which the pool drops later; the two
// retains here are what remain.
FontAtlas* remember(const std::string& key, FontAtlas* atlas)
{
    atlas->retain();  // the cache's reference
    atlases()[key] = Entry{atlas, 1};
    atlas->retain();  // the caller's reference
    return atlas;
}

} // namespace

std::string FontAtlasCache::resolveFontFile(const std::string& fontFile)
{
    if (fontFile.empty()) return std::string();
    FileUtils* files = FileUtils::getInstance();
    // Absolute paths are checked on disk at each call and never enter the table.
    if (files->isAbsolutePath(fontFile)) return files->isFileExist(fontFile) ? fontFile : std::string();
    Resolved& resolved = resolvedThisFrame();
    std::vector<std::string> searchPaths = files->getSearchPaths();
    std::string root = files->getDefaultResourceRootPath();
    // Changed search paths or root could lead a name to another file, so the names found so far
    // are dropped even in mid-frame.
    if (searchPaths != resolved.searchPaths || root != resolved.root) {
        resolved.fullPaths.clear();
        resolved.searchPaths = std::move(searchPaths);
        resolved.root = std::move(root);
    } else if (auto it = resolved.fullPaths.find(fontFile); it != resolved.fullPaths.end()) {
        return it->second;
    }
    // A relative name is found only as a regular file: no second look.
    std::string fullPath = files->fullPathForFilename(fontFile);
    // Only hits are stored, so a file that appears later in the frame can still be found.
    if (!fullPath.empty()) resolved.fullPaths.emplace(fontFile, fullPath);
    return fullPath;
}

void FontAtlasCache::frameEnded() { resolvedThisFrame().fullPaths.clear(); }

FontAtlas* FontAtlasCache::getFontAtlasTTF(const std::string& fontFile, float fontSize, int outlineSize,
                                           std::string* usedFontPath)
{
    // The negated comparison also refuses NaN, for which every comparison is false. 1024 itself is
    // accepted.
    if (!(fontSize > 0.0f) || fontSize > 1024.0f) {
        log("FontAtlasCache::getFontAtlasTTF: font size %.1f refused", fontSize);
        return nullptr;
    }
    // Size 24 with outline 2 gives "|24.00|2". Sizes equal after rounding to two decimals share an
    // atlas, such as 24.001 and 24.004.
    const std::string suffix = StringUtils::format("|%.2f|%d", fontSize, outlineSize);
    std::string fullPath = resolveFontFile(fontFile);
    FontFreeType* font = nullptr;
    if (!fullPath.empty()) {
        // Keyed by the full path, so different names for one file share an atlas.
        if (FontAtlas* atlas = cached("ttf|" + fullPath + suffix)) {
            if (usedFontPath) *usedFontPath = fullPath;
            return atlas;
        }
        font = FontFreeType::create(fullPath, fontSize, outlineSize);
        if (!font) reportMissing(fontFile, "cannot be read");
    } else if (!fontFile.empty()) {
        reportMissing(fontFile, "not found");
    }
    // Reached with no font for a missing, unreadable or empty name; the empty one is not reported.
    if (!font) {
        // Replacing the path puts the atlas under the fallback's own key, so all missing names of
        // one size and outline share it, and usedFontPath names the file really used.
        fullPath = fallbackFont();
        if (fullPath.empty()) {
            log("FontAtlasCache::getFontAtlasTTF: no fallback font for %s", fontFile.c_str());
            return nullptr;
        }
        if (FontAtlas* atlas = cached("ttf|" + fullPath + suffix)) {
            if (usedFontPath) *usedFontPath = fullPath;
            return atlas;
        }
        font = FontFreeType::create(fullPath, fontSize, outlineSize);
        if (!font) return nullptr;
    }
    FontAtlas* atlas = FontAtlas::createWithTTF(font);
    if (!atlas) return nullptr;
    if (usedFontPath) *usedFontPath = fullPath;
    return remember("ttf|" + fullPath + suffix, atlas);
}

FontAtlas* FontAtlasCache::getFontAtlasFNT(const std::string& fntFile)
{
    const std::string fullPath = resolveFontFile(fntFile);
    if (fullPath.empty()) {
        // Labels ask again for each number they show: said once.
        OnceLog::log("FontAtlasCache missing " + fntFile,
                     "FontAtlasCache::getFontAtlasFNT: font file %s not found (logged once)", fntFile.c_str());
        return nullptr;
    }
    const std::string key = "fnt|" + fullPath;
    if (FontAtlas* atlas = cached(key)) return atlas;
    FontFNT* font = FontFNT::create(fullPath);
    FontAtlas* atlas = font ? FontAtlas::createWithFNT(font) : nullptr;
    if (!atlas) return nullptr;
    return remember(key, atlas);
}

void FontAtlasCache::releaseFontAtlas(FontAtlas* atlas)
{
    if (!atlas) return;
    // Searched by pointer because the caller has no key. The loop ends right after the erase, so
    // the invalid iterator is not advanced.
    for (auto it = atlases().begin(); it != atlases().end(); ++it) {
        if (it->second.atlas != atlas) continue;
        if (--it->second.users <= 0) {
            atlases().erase(it);
            atlas->release();
        }
        break;
    }
    // Gives back the caller's reference, also when the atlas has left the map through a purge.
    atlas->release();
}

void FontAtlasCache::purgeCachedData()
{
    frameEnded();
    // The map is emptied before anything is released, and the clear is needed because a moved-from
    // map has unspecified contents. Atlases still held by callers live on until those release
    // them.
    auto all = std::move(atlases());
    atlases().clear();
    for (auto& entry : all) entry.second.atlas->release();
}

// Affects later lookups only; atlases already handed out keep their font.
void FontAtlasCache::setFallbackFontFile(const std::string& fullPath) { fallbackFont() = fullPath; }

const std::string& FontAtlasCache::getFallbackFontFile() { return fallbackFont(); }

// The chosen fallback comes first, then the installed fonts without repeating it. FontAtlas tries
// them in this order and takes the first that has the glyph.
std::vector<std::string> FontAtlasCache::getGlyphFallbackFontFiles()
{
    std::vector<std::string> files;
    if (!fallbackFont().empty()) files.push_back(fallbackFont());
    for (const std::string& path : installedFallbacks()) {
        if (path != fallbackFont()) files.push_back(path);
    }
    return files;
}

} // namespace cocos2d
