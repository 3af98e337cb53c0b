/*
 * Gathers stateless helpers for time, geometry, text, colours and console output around three
 * static values: the assumed frame rate, its frame time and the font file. The frame rate and
 * frame time change together in setRenderFps, so code that sets one directly must set the other.
 * Directions are worked out in steps, from two points to an angle, to one of eight sectors, to a
 * table entry. Console text is formatted, matched against the locale's codeset and converted to
 * GBK if that asks for it. The storage calls pass straight through to the engine's global
 * functions.
 */
#include "core/systemutil.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iconv.h>
#include <sys/time.h>

#include "base/stringutils.h"
#include "base/vformat.h"
#include "core/utilex.h"
#include "launcher/desktopshell.h"
#include "launcher/launchconfigfile.h"
#include "launcher/launchoptions.h"
#include "platform/fileutils.h"
#include "storage/localstorage.h"

using cocos2d::FileUtils;
using cocos2d::GLubyte;

float SystemUtil::renderFps = 60.0f;
// The value setRenderFps(60) would store: 1000 / 60 is 16.67, truncated to 16.
int SystemUtil::frameTimeMs = 16;
std::string SystemUtil::defaultFont = "DFYuan.ttf";

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The leading hexadecimal digits of a two-character piece; 0 when it does
// not start with one.
GLubyte hexPair(const std::string& text, size_t pos)
{
    // Reads two characters without a length check, so the caller must make sure that both exist;
    // getColorByHex does so by asking for at least 8. "1g" gives 1, "g1" gives 0 and "1f" gives
    // 31.
    int value = 0;
    for (size_t i = pos; i < pos + 2; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0) break;
        value = value * 16 + digit;
    }
    return static_cast<GLubyte>(value);
}

} // namespace

double SystemUtil::getTime()
{
    struct timeval now = {};
    cocos2d::gettimeofday(&now, nullptr);
    // A double keeps the fraction here; a float has too few digits for milliseconds since the
    // epoch.
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_usec) / 1000.0;
}

void SystemUtil::setRenderFps(float fps)
{
    // 1000 / fps must be a usable budget: no division by zero, no NaN, and a
    // frame time that fits an int.
    if (!std::isfinite(fps) || fps <= 0.0f || 1000.0 / fps >= static_cast<double>(INT_MAX)) {
        cocos2d::log("SystemUtil::setRenderFps refused %f, keeping %f", static_cast<double>(fps),
                     static_cast<double>(renderFps));
        return;
    }
    renderFps = fps;
    // 30 frames per second give 33 ms, and a rate above 1000 gives 0.
    frameTimeMs = static_cast<int>(1000.0f / fps);
}

void SystemUtil::setDefaultFont(const std::string& fontFile) { defaultFont = fontFile; }

bool SystemUtil::initSearchPaths()
{
    // The engine tries search paths in the order given, so a file in the writable or update folder
    // is found before one of the same name under "res/".
    FileUtils* files = FileUtils::getInstance();
    const std::string writable = UtilEx::getDataPath();
    const std::string update = UtilEx::getUpDataPath();
    // The doubled separators of the update entries are kept as they are.
    files->setSearchPaths({writable, update, update + "/res/", update + "/src/", "res/"});

    // The folder in which UtilEx::getTempFile places its names, so whatever an earlier run left
    // there goes at launch.
    const std::string temp = writable + "temp/";
    if (files->isDirectoryExist(temp)) {
        std::vector<std::string> entries;
        files->listFilesInDirectory(temp, entries);
        for (const std::string& entry : entries) files->removeFile(entry);
        files->removeDirectory(temp);
    }
    return true;
}

float SystemUtil::getAngle(const cocos2d::Vec2& from, const cocos2d::Vec2& to)
{
    // Points one above the other divide by zero, which gives an infinity and an arctangent of 90
    // or -90. Equal points give 0 / 0, not a number, which passes through every step below
    // unchanged.
    const float ratio = (to.y - from.y) / (to.x - from.x);
    float angle = static_cast<float>(std::atan(ratio) * 57.295780490442965);
    // The arctangent covers just the right half, so the left half is turned by 180 and the rest is
    // brought into range. From (0,0), (-1,1) gives -45 + 180 = 135; (-1,-1) gives 45 + 180 + 360 =
    // 585, then 225; (1,0) gives 0 + 360 and stays 360.
    if (from.x > to.x) angle += 180.0f;
    if (from.y >= to.y) angle += 360.0f;
    if (angle > 360.0f) angle -= 360.0f;
    return angle;
}

namespace {

// Sector of an angle: 0 for [337.5, 360] and [0, 22.5), then 1..7 every 45
// degrees counter-clockwise; -1 for not a number.
int sectorOf(double angle)
{
    // Has to come first: not a number fails both comparisons below, and converting it to int is
    // undefined.
    if (std::isnan(angle)) return -1;
    if (angle >= 337.5 || angle < 22.5) return 0;
    // 90 gives 67.5 / 45 = 1.5, truncated to 1, so sector 2. Angles just under 337.5 give 7, which
    // keeps the result inside the eight-entry tables.
    return static_cast<int>((angle - 22.5) / 45.0) + 1;
}

} // namespace

int SystemUtil::getLogicDirection(const cocos2d::Vec2& from, const cocos2d::Vec2& to)
{
    // Rows grow downwards, so an angle of 90 points down the map: sector 2 maps to direction 4,
    // the step (0, 1) of DIR_DX and DIR_DY. Two equal cells give 0, up.
    static const int bySector[8] = {2, 3, 4, 5, 6, 7, 0, 1};
    const int sector = sectorOf(getAngle(from, to));
    return sector < 0 ? 0 : bySector[sector];
}

int SystemUtil::getPixesDirection(const cocos2d::Vec2& from, const cocos2d::Vec2& to)
{
    // Here y grows upwards, so the table runs the other way round: 90 degrees, sector 2, is
    // direction 0. Two equal points give 4, down, unlike the logic version.
    static const int bySector[8] = {2, 1, 0, 7, 6, 5, 4, 3};
    const int sector = sectorOf(getAngle(from, to));
    return sector < 0 ? 4 : bySector[sector];
}

std::vector<std::string> SystemUtil::stringSplit(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t cut = 0;
    // Each round cuts up to the next separator and steps past it; the rest after the last one is
    // added below. "1,,2," gives "1", "", "2" and "", and an empty text gives one empty piece.
    for (size_t found = text.find(separator); found != std::string::npos; found = text.find(separator, cut)) {
        pieces.push_back(text.substr(cut, found - cut));
        cut = found + 1;
    }
    pieces.push_back(text.substr(cut));
    return pieces;
}

int SystemUtil::stringToInt(const std::string& text)
{
    // What "%d" reads, without its undefined result on overflow.
    const char* start = text.c_str();
    char* end = nullptr;
    // On overflow strtoll returns the end of its own range, so even a number too long for 64 bits
    // is caught by the two checks below.
    const long long value = std::strtoll(start, &end, 10);
    if (end == start) return 0;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

int SystemUtil::toIntSaturated(double value)
{
    if (std::isnan(value)) return 0;
    // Compared before the cast, because converting a double outside the int range is undefined.
    // Both limits are exact as doubles.
    if (value >= double(INT_MAX)) return INT_MAX;
    if (value <= double(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

std::string SystemUtil::intToString(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

std::string SystemUtil::clearNumStr(const std::string& text)
{
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        // Works byte by byte, yet leaves UTF-8 characters whole, since the bytes of a multi-byte
        // character are never ASCII digits.
        if (c < '0' || c > '9') kept.push_back(c);
    }
    return kept;
}

int SystemUtil::getUtf8StrLen(const std::string& text)
{
    return static_cast<int>(cocos2d::StringUtils::getCharacterCountInUTF8String(text));
}

cocos2d::Color3B SystemUtil::getColor3(int value)
{
    // Unsigned, so that shifting a value with the top bit set brings in no sign bits. 0xFF8000
    // gives 255, 128, 0.
    const auto bits = static_cast<uint32_t>(value);
    return cocos2d::Color3B(static_cast<GLubyte>(bits >> 16), static_cast<GLubyte>(bits >> 8),
                            static_cast<GLubyte>(bits));
}

cocos2d::Color4B SystemUtil::getColor4(int value)
{
    // The top byte is the alpha, so a plain 0xRRGGBB value comes out with alpha 0, fully
    // transparent.
    const auto bits = static_cast<uint32_t>(value);
    return cocos2d::Color4B(static_cast<GLubyte>(bits >> 16), static_cast<GLubyte>(bits >> 8),
                            static_cast<GLubyte>(bits), static_cast<GLubyte>(bits >> 24));
}

cocos2d::Color3B SystemUtil::getColorByHex(const std::string& text)
{
    if (text.size() < 8 || text.compare(0, 2, "0x") != 0) return cocos2d::Color3B(255, 255, 255);
    return cocos2d::Color3B(hexPair(text, 2), hexPair(text, 4), hexPair(text, 6));
}

// The leading :: picks the engine's global function; without it the name would find this member
// again and the call would recurse. The same holds for the storage calls below.
void SystemUtil::localStorageInit(const std::string& path) { ::localStorageInit(path); }

void SystemUtil::localStorageFree() { ::localStorageFree(); }

void SystemUtil::localStorageSetItem(const std::string& key, const std::string& value)
{
    ::localStorageSetItem(key, value);
}

std::string SystemUtil::localStorageGetItem(const std::string& key)
{
    std::string value;
    ::localStorageGetItem(key, &value);
    return value;
}

void SystemUtil::localStorageRemoveItem(const std::string& key) { ::localStorageRemoveItem(key); }

void SystemUtil::localStorageClear() { ::localStorageClear(); }

void SystemUtil::resolution(unsigned int width, unsigned int height)
{
    if (width == 0 || height == 0) {
        cocos2d::log("Invalid resolution parameters: width=%u, height=%u", width, height);
        return;
    }
    try {
        const LaunchConfigFile* config = LaunchConfigFile::getInstance();
        // Ports, entry file and writable path are carried over from the current setup, so the
        // relaunch differs in its frame size alone.
        LaunchOptions options;
        options.setConsolePort(config->getConsolePort());
        options.setUploadPort(config->getUploadPort());
        options.setScriptFile(config->getEntryFile());
        options.setFrameSize(cocos2d::Size(static_cast<float>(width), static_cast<float>(height)));
        options.setWritablePath(FileUtils::getInstance()->getWritablePath());

        DesktopShell* shell = DesktopShell::getInstance();
        if (!shell) {
            cocos2d::log("SimulatorWin instance is null");
            return;
        }
        shell->openProjectWithOptions(options);
    } catch (const std::exception& e) {
        cocos2d::log("Failed to set resolution: %s", e.what());
    }
}

void SystemUtil::showWebView(cocos2d::ui::Widget* /*parent*/, const std::string& /*text*/) {}

std::string SystemUtil::toGbk(const std::string& utf8)
{
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
    // GBK needs one byte for ASCII and at most two for other characters, so twice the input is
    // enough room. The unused tail is cut off at the end.
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        // The call moves both pointers and counts as it converts, so after a failure they stand at
        // the character it could not take and the loop resumes behind it. "a", a four-byte emoji
        // and "b" become "a?b": one "?" for the first byte, with the three continuation bytes
        // skipped.
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) break;  // cannot happen: GBK never takes more bytes than UTF-8
        // A byte GBK cannot take (or a broken UTF-8 sequence): one "?" for it.
        ++in;
        --inLeft;
        if (outLeft == 0) break;
        *outPtr++ = '?';
        --outLeft;
        // Skip the continuation bytes of the character left behind.
        while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::string SystemUtil::consoleLocale()
{
    // The POSIX order of precedence; a variable that is set but empty is passed over.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "";
}

std::string SystemUtil::toConsoleEncoding(const std::string& utf8, const std::string& locale)
{
    // "zh_CN.GBK", "zh_CN.gb18030@euro": the codeset sits between "." and "@".
    const size_t dot = locale.find('.');
    if (dot == std::string::npos) return utf8;
    // Without an "@" the length becomes a huge number, which substr cuts to the end of the text.
    // In "zh_CN.gb18030@euro" the marks are at 5 and 13, so 7 characters are taken.
    std::string codeset = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
    for (char& c : codeset) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (codeset == "gbk" || codeset == "gb2312" || codeset == "gb18030" || codeset == "cp936") return toGbk(utf8);
    return utf8;
}

void SystemUtil::printConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = cocos2d::vformat(format, args);
    va_end(args);
    const std::string out = toConsoleEncoding(text, consoleLocale());
    // Written by length, not as a format, so a "%" in the finished text is not interpreted again.
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}
