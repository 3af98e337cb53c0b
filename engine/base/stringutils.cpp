/*
 * Converts text between UTF-8, UTF-16 and UTF-32 and parses brace-delimited geometry texts. The
 * conversions meet at single code points: one decoder validates UTF-8 and one encoder writes it,
 * so both directions reject the same surrogates and out-of-range values. Each conversion builds a
 * local result and moves it to the output only on success. The geometry parsers run a cursor over
 * the text and accept it only if nothing but blanks is left.
 */
#include "base/stringutils.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>

#include "base/log.h"
#include "base/vformat.h"

namespace cocos2d {

namespace {

// Decodes one code point at `pos`; returns its byte length, 0 when the bytes
// there are not a well-formed UTF-8 sequence.
size_t decodeUtf8(const std::string& s, size_t pos, char32_t& cp)
{
    // Callers keep pos below s.size(); at the end, s[pos] would read the terminating null and
    // count it as a one-byte character.
    auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    size_t len;
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the text is rejected before its missing bytes are read.
    if (pos + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[pos + k]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // The bit patterns alone would let these through: C0 AF decodes to 0x2F, below the two-byte
    // minimum 0x80, and ED A0 80 decodes to the surrogate 0xD800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Appends to out, and on false leaves it as it was, so a caller can build a whole string through
// repeated calls.
bool encodeUtf8(char32_t cp, std::string& out)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return true;
}

// Code points before a bad byte have already been emitted when this returns false, so callers
// collect them in a local string and drop it on failure.
template <class Out>
bool utf8ToCodePoints(const std::string& utf8, Out&& emit, const char* caller)
{
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        size_t len = decodeUtf8(utf8, pos, cp);
        if (len == 0) {
            log("%s: invalid UTF-8 at byte %zu", caller, pos);
            return false;
        }
        emit(cp);
        pos += len;
    }
    return true;
}

// A cursor over a geometry text such as "{{1,2},{3,4}}".
class GeometryScanner {
public:
    explicit GeometryScanner(const std::string& text) : _text(text) {}

    bool expect(char c)
    {
        skipBlanks();
        if (_pos < _text.size() && _text[_pos] == c) {
            ++_pos;
            return true;
        }
        return false;
    }

    // Finds the extent of the number by hand first, then requires from_chars to consume exactly
    // that extent. On failure the cursor has passed only the blanks.
    bool number(float& out)
    {
        skipBlanks();
        size_t start = _pos;
        size_t i = _pos;
        if (i < _text.size() && (_text[i] == '+' || _text[i] == '-')) ++i;
        size_t digits = 0;
        while (i < _text.size() && isDigit(_text[i])) { ++i; ++digits; }
        if (i < _text.size() && _text[i] == '.') {
            ++i;
            while (i < _text.size() && isDigit(_text[i])) { ++i; ++digits; }
        }
        // Digits on either side of the point are enough, so "5." and ".5" pass, while "-" and "."
        // fail.
        if (digits == 0) return false;
        if (i < _text.size() && (_text[i] == 'e' || _text[i] == 'E')) {
            size_t j = i + 1;
            if (j < _text.size() && (_text[j] == '+' || _text[j] == '-')) ++j;
            // An exponent counts only with a digit behind it; in "1e}" the number ends at 1 and
            // the next expect fails on the e.
            if (j < _text.size() && isDigit(_text[j])) {
                while (j < _text.size() && isDigit(_text[j])) ++j;
                i = j;
            }
        }
        // from_chars takes no leading '+' and is independent of the locale.
        const char* first = _text.data() + start + (_text[start] == '+' ? 1 : 0);
        const char* last = _text.data() + i;
        auto result = std::from_chars(first, last, out);
        // A value that does not fit a float is reported through ec and fails here.
        if (result.ec != std::errc() || result.ptr != last) return false;
        _pos = i;
        return true;
    }

    // Stops at the first mismatch without rewinding, and a may already be set by then, so a failed
    // scan has to be abandoned.
    bool pair(float& a, float& b) { return expect('{') && number(a) && expect(',') && number(b) && expect('}'); }

    bool atEnd()
    {
        skipBlanks();
        return _pos == _text.size();
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    void skipBlanks()
    {
        while (_pos < _text.size() && (_text[_pos] == ' ' || _text[_pos] == '\t' || _text[_pos] == '\n' ||
                                       _text[_pos] == '\r'))
            ++_pos;
    }

    // Held by reference: the text must outlive the scanner.
    const std::string& _text;
    size_t _pos = 0;
};

} // namespace

namespace StringUtils {

std::string format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = vformat(format, args);
    va_end(args);
    return out;
}

bool UTF8ToUTF32(const std::string& utf8, std::u32string& outUtf32)
{
    std::u32string result;
    result.reserve(utf8.size());
    if (!utf8ToCodePoints(utf8, [&result](char32_t cp) { result += cp; }, "StringUtils::UTF8ToUTF32")) {
        outUtf32.clear();
        return false;
    }
    outUtf32 = std::move(result);
    return true;
}

bool UTF8ToUTF16(const std::string& utf8, std::u16string& outUtf16)
{
    std::u16string result;
    // Enough without regrowing: no sequence yields more UTF-16 units than it has bytes.
    result.reserve(utf8.size());
    auto emit = [&result](char32_t cp) {
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give 0xD83D and lower ten bits
            // 0x200 give 0xDE00.
            cp -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (cp >> 10));
            result += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            result += static_cast<char16_t>(cp);
        }
    };
    if (!utf8ToCodePoints(utf8, emit, "StringUtils::UTF8ToUTF16")) {
        outUtf16.clear();
        return false;
    }
    outUtf16 = std::move(result);
    return true;
}

bool UTF16ToUTF8(const std::u16string& utf16, std::string& outUtf8)
{
    std::string result;
    // Three bytes per unit is the worst case, as a surrogate pair takes two units for four bytes.
    result.reserve(utf16.size() * 3);
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // An unpaired surrogate skips this branch, stays in cp and is refused by encodeUtf8.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        if (!encodeUtf8(cp, result)) {
            log("StringUtils::UTF16ToUTF8: lone surrogate at unit %zu", i);
            outUtf8.clear();
            return false;
        }
    }
    outUtf8 = std::move(result);
    return true;
}

bool UTF32ToUTF8(const std::u32string& utf32, std::string& outUtf8)
{
    std::string result;
    result.reserve(utf32.size() * 4);
    for (size_t i = 0; i < utf32.size(); ++i) {
        if (!encodeUtf8(utf32[i], result)) {
            log("StringUtils::UTF32ToUTF8: invalid code point 0x%X at %zu", static_cast<unsigned>(utf32[i]), i);
            outUtf8.clear();
            return false;
        }
    }
    outUtf8 = std::move(result);
    return true;
}

long getCharacterCountInUTF8String(const std::string& utf8)
{
    long count = 0;
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        size_t len = decodeUtf8(utf8, pos, cp);
        // Stepping one byte past an invalid one keeps the loop moving and lets decoding resume at
        // the next byte.
        pos += len == 0 ? 1 : len;
        ++count;
    }
    return count;
}

size_t getUTF8CharacterLength(const std::string& utf8, size_t pos)
{
    if (pos >= utf8.size()) return 0;
    char32_t cp = 0;
    const size_t len = decodeUtf8(utf8, pos, cp);
    return len == 0 ? 1 : len;
}

} // namespace StringUtils

Rect RectFromString(const std::string& str)
{
    GeometryScanner scan(str);
    float x = 0, y = 0, w = 0, h = 0;
    // For "{{1,2},{3,4}}" the outer braces are matched here and each inner group by pair; trailing
    // text fails atEnd.
    if (scan.expect('{') && scan.pair(x, y) && scan.expect(',') && scan.pair(w, h) && scan.expect('}') &&
        scan.atEnd()) {
        return Rect(x, y, w, h);
    }
    log("RectFromString: malformed rectangle text \"%.64s\"", str.c_str());
    return Rect::ZERO;
}

Vec2 PointFromString(const std::string& str)
{
    GeometryScanner scan(str);
    float x = 0, y = 0;
    if (scan.pair(x, y) && scan.atEnd()) return Vec2(x, y);
    log("PointFromString: malformed point text \"%.64s\"", str.c_str());
    return Vec2::ZERO;
}

Size SizeFromString(const std::string& str)
{
    GeometryScanner scan(str);
    float w = 0, h = 0;
    if (scan.pair(w, h) && scan.atEnd()) return Size(w, h);
    log("SizeFromString: malformed size text \"%.64s\"", str.c_str());
    return Size::ZERO;
}

} // namespace cocos2d
