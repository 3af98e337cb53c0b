/*
 * Reads a bitmap font description, in text form or binary version 3, into a FontFNT that callers
 * query per character and per character pair. Both factories end in createWithData, which picks a
 * parser from the first bytes and then has finish check that every page got a file name. The
 * common record, with the page size and page count, has to come before pages and characters,
 * because those are checked against it. A character that fails its check is dropped, while a
 * broken structure refuses the whole font.
 */
#include "2d/fontfnt.h"

#include <cstring>
#include <new>
#include <sstream>

#include "base/log.h"
#include "platform/fileutils.h"

namespace cocos2d {

namespace {

// key=value pairs of one line of the text form; values may be quoted.
std::unordered_map<std::string, std::string> parsePairs(const std::string& line, size_t from)
{
    // One pass over the line: id=65 file="a b.png" gives two pairs, the quotes letting a value
    // hold spaces. A key given twice keeps its last value.
    std::unordered_map<std::string, std::string> pairs;
    size_t i = from;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t keyStart = i;
        while (i < n && line[i] != '=' && line[i] != ' ' && line[i] != '\t') ++i;
        std::string key = line.substr(keyStart, i - keyStart);
        // A word without an equals sign is dropped; i already stands on the blank after it or at
        // the end of the line, so the loop moves on.
        if (i >= n || line[i] != '=') continue;
        ++i;
        std::string value;
        if (i < n && line[i] == '"') {
            const size_t close = line.find('"', i + 1);
            // A quote that is never closed takes the rest of the line as its value.
            const size_t end = close == std::string::npos ? n : close;
            value = line.substr(i + 1, end - i - 1);
            i = end == n ? n : end + 1;
        } else {
            const size_t valueStart = i;
            while (i < n && line[i] != ' ' && line[i] != '\t') ++i;
            value = line.substr(valueStart, i - valueStart);
        }
        if (!key.empty()) pairs[key] = value;
    }
    return pairs;
}

// Leaves `out` untouched when it returns false, which lets a caller keep a default there. The
// whole value has to be a number: 12px is refused.
bool toInt(const std::unordered_map<std::string, std::string>& pairs, const char* key, int& out)
{
    auto it = pairs.find(key);
    if (it == pairs.end()) return false;
    const std::string& s = it->second;
    // An empty value has to go here, since strtol would read it as 0 with nothing left over.
    // Eleven characters are enough for -1000000000.
    if (s.empty() || s.size() > 11) return false;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // The bound of one billion also keeps the sum of two such values inside an int: x + width in
    // addChar reaches at most 2000000000, below 2147483647.
    if (*end != '\0' || v > 1000000000L || v < -1000000000L) return false;
    out = static_cast<int>(v);
    return true;
}

// A malformed value counts the same as a missing one: both give the fallback.
int intOr(const std::unordered_map<std::string, std::string>& pairs, const char* key, int fallback)
{
    int v = fallback;
    return toInt(pairs, key, v) ? v : fallback;
}

// Page names come from a file that may have been downloaded: they must stay
// inside the font's folder.
bool isSafePageName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.find(':') != std::string::npos) return false;
    std::string part;
    std::istringstream parts(name);
    // Comparing whole path parts refuses a/../b.png but still accepts a name such as my..font.png,
    // where the dots are part of the file name.
    while (std::getline(parts, part, '/')) {
        if (part == "..") return false;
    }
    return name.find("\\..") == std::string::npos && name.find("..\\") == std::string::npos;
}

// Packs the pair into one map key, left character in the high half: A (0x41) before V (0x56) gives
// 0x0000004100000056, and V before A a different key. The cast has to come before the shift, as 32
// bits have no room for it.
uint64_t kerningKey(char32_t left, char32_t right) { return (static_cast<uint64_t>(left) << 32) | right; }

} // namespace

FontFNT* FontFNT::create(const std::string& fntFile)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(fntFile);
    if (fullPath.empty() || !files->isFileExist(fullPath)) {
        log("FontFNT::create: font file %s not found", fntFile.c_str());
        return nullptr;
    }
    const Data data = files->getDataFromFile(fullPath);
    if (data.getSize() <= 0) {
        log("FontFNT::create: font file %s is empty or unreadable", fullPath.c_str());
        return nullptr;
    }
    // The explicit size matters: the binary form contains zero bytes, at which a plain C string
    // would end.
    return createWithData(std::string(reinterpret_cast<const char*>(data.getBytes()),
                                      static_cast<size_t>(data.getSize())),
                          fullPath);
}

FontFNT* FontFNT::createWithData(const std::string& content, const std::string& fullPath)
{
    auto* font = new (std::nothrow) FontFNT();
    if (!font) return nullptr;
    font->_path = fullPath;
    const size_t slash = fullPath.find_last_of('/');
    // Keeps the trailing slash, so a page name can be appended directly: fonts/num.fnt gives
    // fonts/, and a path without a slash gives an empty folder.
    font->_folder = slash == std::string::npos ? std::string() : fullPath.substr(0, slash + 1);
    // Requiring four bytes here is what allows parseBinary to read the version in bytes[3] without
    // a check of its own.
    const bool binary = content.size() >= 4 && content.compare(0, 3, "BMF") == 0;
    const bool ok = binary ? font->parseBinary(content) : font->parseText(content);
    if (ok && font->finish()) {
        font->autorelease();
        return font;
    }
    // The font joins the autorelease pool only on success, so a refused one is deleted directly.
    delete font;
    return nullptr;
}

// Shared by both parsers. The result says whether to go on with the file, not whether the
// character was stored: a skipped character returns true, and only a full table returns false.
bool FontFNT::addChar(uint32_t id, const Char& c)
{
    if (id > 0x10FFFF) {
        log("FontFNT: %s: character id %u out of range, skipped", _path.c_str(), id);
        return true;
    }
    // Needs the page count and size from the common record. On a page 256 wide, x 250 with width 6
    // just fits and width 7 is skipped.
    if (c.page < 0 || c.page >= _pageCount || c.x < 0 || c.y < 0 || c.width < 0 || c.height < 0 ||
        c.x + c.width > _scaleW || c.y + c.height > _scaleH) {
        log("FontFNT: %s: character %u lies outside its page, skipped", _path.c_str(), id);
        return true;
    }
    if (_chars.size() >= static_cast<size_t>(MAX_CHARS)) {
        log("FontFNT: %s: more than %d characters", _path.c_str(), MAX_CHARS);
        return false;
    }
    // An id that comes twice keeps its last rectangle.
    _chars[static_cast<char32_t>(id)] = c;
    return true;
}

// Handles one record per line, the tag being the first word. Tags without a branch below are
// passed over, so extra record kinds do no harm.
bool FontFNT::parseText(const std::string& content)
{
    bool haveCommon = false;
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        // getline leaves the carriage return of a Windows line ending, which would otherwise stick
        // to the last value and make toInt refuse it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t tagEnd = line.find_first_of(" \t");
        const std::string tag = line.substr(0, tagEnd);
        if (tag.empty() || tagEnd == std::string::npos) continue;
        const auto pairs = parsePairs(line, tagEnd);
        if (tag == "common") {
            // A second one would change the pages the characters read so far were checked against.
            if (haveCommon) {
                log("FontFNT: %s: a second common line", _path.c_str());
                return false;
            }
            if (!toInt(pairs, "lineHeight", _lineHeight) || !toInt(pairs, "scaleW", _scaleW) ||
                !toInt(pairs, "scaleH", _scaleH) || !toInt(pairs, "pages", _pageCount)) {
                log("FontFNT: %s: incomplete common line", _path.c_str());
                return false;
            }
            // Without a baseline in the file, the bottom of the line serves as one.
            _base = intOr(pairs, "base", _lineHeight);
            if (_pageCount < 1 || _pageCount > MAX_PAGES || _scaleW <= 0 || _scaleH <= 0 || _lineHeight <= 0) {
                log("FontFNT: %s: bad common line", _path.c_str());
                return false;
            }
            // Every page starts unnamed; finish later refuses the font if one still is.
            _pages.assign(static_cast<size_t>(_pageCount), std::string());
            haveCommon = true;
        } else if (tag == "page") {
            int id = -1;
            auto file = pairs.find("file");
            if (!haveCommon || !toInt(pairs, "id", id) || id < 0 || id >= _pageCount || file == pairs.end()) {
                log("FontFNT: %s: bad page line", _path.c_str());
                return false;
            }
            if (!isSafePageName(file->second)) {
                log("FontFNT: %s: page file %s refused (outside the font folder)", _path.c_str(),
                    file->second.c_str());
                return false;
            }
            _pages[static_cast<size_t>(id)] = _folder + file->second;
        } else if (tag == "char") {
            if (!haveCommon) {
                log("FontFNT: %s: char line before the common line", _path.c_str());
                return false;
            }
            int id = -1;
            Char c;
            if (!toInt(pairs, "id", id) || id < 0 || !toInt(pairs, "x", c.x) || !toInt(pairs, "y", c.y) ||
                !toInt(pairs, "width", c.width) || !toInt(pairs, "height", c.height)) {
                log("FontFNT: %s: bad char line, skipped", _path.c_str());
                // A bad character costs only itself, unlike a bad common or page line, which ends
                // the parse.
                continue;
            }
            c.xOffset = intOr(pairs, "xoffset", 0);
            c.yOffset = intOr(pairs, "yoffset", 0);
            // A character without an advance moves the pen by its own width.
            c.xAdvance = intOr(pairs, "xadvance", c.width);
            c.page = intOr(pairs, "page", 0);
            if (!addChar(static_cast<uint32_t>(id), c)) return false;
        } else if (tag == "kerning") {
            int first = -1, second = -1, amount = 0;
            // Kerning is optional: a malformed pair, or one past the limit, is left out without
            // failing the font.
            if (toInt(pairs, "first", first) && toInt(pairs, "second", second) && toInt(pairs, "amount", amount) &&
                first >= 0 && second >= 0 && _kernings.size() < static_cast<size_t>(MAX_CHARS)) {
                _kernings[kerningKey(static_cast<char32_t>(first), static_cast<char32_t>(second))] = amount;
            }
        }
    }
    if (!haveCommon) {
        log("FontFNT: %s: no common line (not a BMFont file?)", _path.c_str());
        return false;
    }
    return true;
}

// After the four header bytes the file is a chain of blocks, each with a type byte, a 32-bit size
// and its content. Numbers are little-endian and are put together byte by byte, so neither
// alignment nor the machine's byte order matters.
bool FontFNT::parseBinary(const std::string& content)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());
    const size_t size = content.size();
    if (bytes[3] != 3) {
        log("FontFNT: %s: binary version %d not supported", _path.c_str(), bytes[3]);
        return false;
    }
    auto u16 = [bytes](size_t at) { return static_cast<int>(bytes[at] | (bytes[at + 1] << 8)); };
    // Offsets, advances and kerning can be negative: the bytes FE FF read as -2 here, where u16
    // would give 65534.
    auto s16 = [bytes](size_t at) { return static_cast<int>(static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8))); };
    auto u32 = [bytes](size_t at) {
        return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
               (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
    };
    bool haveCommon = false;
    size_t at = 4;
    while (at < size) {
        if (size - at < 5) {
            log("FontFNT: %s: truncated block header", _path.c_str());
            return false;
        }
        const int type = bytes[at];
        const uint32_t blockSize = u32(at + 1);
        at += 5;
        // Compared with the bytes left instead of adding blockSize to `at`, so a huge size cannot
        // wrap the sum around.
        if (blockSize > size - at) {
            log("FontFNT: %s: block %d runs past the end of the file", _path.c_str(), type);
            return false;
        }
        const size_t block = at;
        // Moving on before the block is read lets unknown types be skipped and makes the next
        // header independent of how much of this block is used.
        at += blockSize;
        if (type == 2) {
            if (haveCommon) {
                log("FontFNT: %s: a second common block", _path.c_str());
                return false;
            }
            if (blockSize < 15) {
                log("FontFNT: %s: short common block", _path.c_str());
                return false;
            }
            _lineHeight = u16(block);
            _base = u16(block + 2);
            _scaleW = u16(block + 4);
            _scaleH = u16(block + 6);
            _pageCount = u16(block + 8);
            if (_pageCount < 1 || _pageCount > MAX_PAGES || _scaleW <= 0 || _scaleH <= 0 || _lineHeight <= 0) {
                log("FontFNT: %s: bad common block", _path.c_str());
                return false;
            }
            _pages.assign(static_cast<size_t>(_pageCount), std::string());
            haveCommon = true;
        } else if (type == 3) {
            if (!haveCommon) {
                log("FontFNT: %s: pages before the common block", _path.c_str());
                return false;
            }
            size_t p = block;
            // Names are zero-terminated and numbered by their order. If the block ends early, the
            // remaining pages stay unnamed and finish refuses the font.
            for (int page = 0; page < _pageCount && p < block + blockSize; ++page) {
                const void* nul = std::memchr(bytes + p, 0, block + blockSize - p);
                if (!nul) {
                    log("FontFNT: %s: unterminated page name", _path.c_str());
                    return false;
                }
                const size_t len = static_cast<const unsigned char*>(nul) - (bytes + p);
                std::string name(reinterpret_cast<const char*>(bytes + p), len);
                if (!isSafePageName(name)) {
                    log("FontFNT: %s: page file %s refused (outside the font folder)", _path.c_str(), name.c_str());
                    return false;
                }
                _pages[static_cast<size_t>(page)] = _folder + name;
                p += len + 1;
            }
        } else if (type == 4) {
            if (!haveCommon) {
                log("FontFNT: %s: characters before the common block", _path.c_str());
                return false;
            }
            // Records are 20 bytes each and only complete ones are read: a block of 45 bytes gives
            // two, and the last 5 bytes are ignored.
            for (size_t c = block; c + 20 <= block + blockSize; c += 20) {
                Char ch;
                ch.x = u16(c + 4);
                ch.y = u16(c + 6);
                ch.width = u16(c + 8);
                ch.height = u16(c + 10);
                ch.xOffset = s16(c + 12);
                ch.yOffset = s16(c + 14);
                ch.xAdvance = s16(c + 16);
                ch.page = bytes[c + 18];
                if (!addChar(u32(c), ch)) return false;
            }
        } else if (type == 5) {
            for (size_t k = block; k + 10 <= block + blockSize; k += 10) {
                // A full table ends the kerning pairs but keeps the font, as in the text form.
                if (_kernings.size() >= static_cast<size_t>(MAX_CHARS)) break;
                _kernings[kerningKey(u32(k), u32(k + 4))] = s16(k + 8);
            }
        }
    }
    if (!haveCommon) {
        log("FontFNT: %s: no common block", _path.c_str());
        return false;
    }
    return true;
}

// Runs after either parser, because page names may arrive in any order or not at all and only the
// end of the file settles it.
bool FontFNT::finish()
{
    for (size_t i = 0; i < _pages.size(); ++i) {
        if (_pages[i].empty()) {
            log("FontFNT: %s: page %zu is not named", _path.c_str(), i);
            return false;
        }
    }
    return true;
}

// The pointer leads into the font's own table, so it is valid only while the font lives. Null
// means the font lacks the character.
const FontFNT::Char* FontFNT::getChar(char32_t code) const
{
    auto it = _chars.find(code);
    return it == _chars.end() ? nullptr : &it->second;
}

int FontFNT::getKerning(char32_t left, char32_t right) const
{
    // Many fonts have no kerning at all; this spares them the key and the lookup for each pair of
    // letters.
    if (_kernings.empty()) return 0;
    auto it = _kernings.find(kerningKey(left, right));
    return it == _kernings.end() ? 0 : it->second;
}

} // namespace cocos2d
