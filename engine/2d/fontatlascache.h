#pragma once
// Font atlases shared by every label that uses the same font: one per TTF
// file, size and outline, one per BMFont file. Font files that cannot be
// found or read are replaced by the fallback font, logged once per name.
// The cache holds one reference to each atlas; a label hands its atlas back
// through releaseFontAtlas, which drops the atlas when no label uses it.

#include <string>
#include <vector>

namespace cocos2d {

class FontAtlas;

class FontAtlasCache {
public:
    // A retained atlas for the TTF font (the caller releases it through
    // releaseFontAtlas); null when neither the file nor the fallback font can
    // be opened. `usedFontPath` receives the full path of the font in use.
    static FontAtlas* getFontAtlasTTF(const std::string& fontFile, float fontSize, int outlineSize,
                                      std::string* usedFontPath = nullptr);
    // A retained atlas for the BMFont file; null when it cannot be loaded.
    static FontAtlas* getFontAtlasFNT(const std::string& fntFile);
    // Releases the caller's reference; the cache lets go of an atlas no one
    // else holds.
    static void releaseFontAtlas(FontAtlas* atlas);
    // Drops every atlas the cache holds (labels keep theirs alive).
    static void purgeCachedData();

    // The font used when a TTF file is missing. By default the first of the
    // Chinese-capable WenQuanYi Micro Hei and DejaVu Sans that is installed.
    static void setFallbackFontFile(const std::string& fullPath);
    static const std::string& getFallbackFontFile();
    // Where a TTF atlas looks, in order, for a character its own font lacks:
    // the fallback font, then those of WenQuanYi Micro Hei and DejaVu Sans
    // that are installed, each once.
    static std::vector<std::string> getGlyphFallbackFontFiles();

    // Resolves a font file through the search paths; "" when it is missing.
    // A name found is remembered until the frame ends (or the search paths
    // or the resource root change): a fight makes dozens of number labels of
    // one font a frame, and each look on disk is a system call. Names not
    // found are looked up again every time, so a font downloaded meanwhile
    // is found at once; one that appears ahead in the search paths, or goes
    // away, is seen from the next frame on.
    static std::string resolveFontFile(const std::string& fontFile);
    // Forgets the names resolved so far. The Director calls it at the end of
    // every frame and when it goes.
    static void frameEnded();

private:
    FontAtlasCache() = delete;
};

} // namespace cocos2d
