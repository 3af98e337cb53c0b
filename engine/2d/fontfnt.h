#pragma once
// A bitmap font described by an AngelCode BMFont file (.fnt, the text form
// or the binary form version 3): the line height and baseline, the page
// pictures and, per character, its rectangle on a page, its offsets and its
// advance. Values from the file are checked as they are read: a character
// that points outside its page or at a page that is not listed is dropped
// with a log line.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ref.h"

namespace cocos2d {

class FontFNT : public Ref {
public:
    struct Char {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        int xOffset = 0;
        int yOffset = 0;
        int xAdvance = 0;
        int page = 0;
    };

    // Reads and parses the file (through the search paths); null and a log
    // line when it is missing or malformed.
    static FontFNT* create(const std::string& fntFile);
    // Parses a file held in memory; `fullPath` names the file in log lines
    // and is where page names are resolved from.
    static FontFNT* createWithData(const std::string& content, const std::string& fullPath);

    int getLineHeight() const { return _lineHeight; }
    int getBase() const { return _base; }
    int getPageWidth() const { return _scaleW; }
    int getPageHeight() const { return _scaleH; }
    // Page picture paths, resolved against the folder of the .fnt file.
    const std::vector<std::string>& getPages() const { return _pages; }
    const std::unordered_map<char32_t, Char>& getChars() const { return _chars; }
    const Char* getChar(char32_t code) const;
    int getKerning(char32_t left, char32_t right) const;
    const std::string& getPath() const { return _path; }

    // More pages or characters than this are refused: a forged count cannot
    // make the parser reserve gigabytes.
    static const int MAX_PAGES = 64;
    static const int MAX_CHARS = 65536;

private:
    FontFNT() = default;
    bool parseText(const std::string& content);
    bool parseBinary(const std::string& content);
    bool addChar(uint32_t id, const Char& c);
    bool finish();

    std::string _path;
    std::string _folder;
    int _lineHeight = 0;
    int _base = 0;
    int _scaleW = 0;
    int _scaleH = 0;
    int _pageCount = 0;
    std::vector<std::string> _pages;
    std::unordered_map<char32_t, Char> _chars;
    std::unordered_map<uint64_t, int> _kernings;
};

} // namespace cocos2d
