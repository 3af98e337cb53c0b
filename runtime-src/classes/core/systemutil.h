#pragma once
// Small services shared by the whole client and called by the scripts under
// the same names: the game clock, the frame budget, the search paths at
// launch, angles and directions, the helpers of the line-and-comma text
// tables, colours, the local key-value store, the default font and the
// relaunch with a new window size. Static operations only.

#include <string>
#include <vector>

#include "cocos2d.h"

namespace cocos2d {
namespace ui {
class Widget;
}
} // namespace cocos2d

class SystemUtil {
public:
    SystemUtil() = default;
    ~SystemUtil() = default;

    // Frames per second that game timing assumes (not the engine's frame rate).
    static float renderFps;
    // Milliseconds of one frame at renderFps, truncated.
    static int frameTimeMs;
    // Font file of the game's text labels.
    static std::string defaultFont;

    // The game clock: milliseconds since the epoch, fraction kept.
    static double getTime();
    // Refuses (logged, both values kept) a rate that is not finite and above 0
    // or whose frame time does not fit an int.
    static void setRenderFps(float fps);
    static void setDefaultFont(const std::string& fontFile);

    // Replaces the search paths with the writable path, the update folder and
    // its res and src folders, and "res/"; empties and removes the temporary
    // folder. Always true.
    static bool initSearchPaths();

    // The cell step of each direction 0..7 (clockwise from up, rows growing
    // downwards): getLogicDirection(c, c + step(d)) == d.
    static constexpr int DIR_DX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static constexpr int DIR_DY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

    // Degrees in (0, 360], counter-clockwise from +x; not a number for equal points.
    static float getAngle(const cocos2d::Vec2& from, const cocos2d::Vec2& to);
    // Direction 0..7 clockwise from up between two logic cells (rows grow downwards).
    static int getLogicDirection(const cocos2d::Vec2& from, const cocos2d::Vec2& to);
    // Direction 0..7 clockwise from up between two pixel points (y grows upwards).
    static int getPixesDirection(const cocos2d::Vec2& from, const cocos2d::Vec2& to);

    // Every piece between separators, empty ones kept; at least one piece.
    static std::vector<std::string> stringSplit(const std::string& text, char separator);
    // The leading decimal number (blanks and a sign allowed before it), 0 when
    // there is none; saturated to the int range.
    static int stringToInt(const std::string& text);
    // Truncated toward zero, saturated at the ends of the int range, 0 for
    // not a number: a pixel distance or depth far outside any map (a cell the
    // server named there) still converts to a defined int.
    static int toIntSaturated(double value);
    static std::string intToString(int value);
    // A copy without the ASCII digits.
    static std::string clearNumStr(const std::string& text);
    static int getUtf8StrLen(const std::string& text);

    // 0xRRGGBB.
    static cocos2d::Color3B getColor3(int value);
    // 0xAARRGGBB.
    static cocos2d::Color4B getColor4(int value);
    // "0xRRGGBB..." (characters after the eighth ignored); white unless the text
    // starts with "0x" and has at least 8 characters; a pair that does not start
    // with a hexadecimal digit reads as 0.
    static cocos2d::Color3B getColorByHex(const std::string& text);

    static void localStorageInit(const std::string& path);
    static void localStorageFree();
    static void localStorageSetItem(const std::string& key, const std::string& value);
    // "" when the key is not stored.
    static std::string localStorageGetItem(const std::string& key);
    static void localStorageRemoveItem(const std::string& key);
    static void localStorageClear();

    // Relaunches the client with a window of width x height and ends this run.
    static void resolution(unsigned int width, unsigned int height);
    static void showWebView(cocos2d::ui::Widget* parent, const std::string& text);

    // Chinese console messages, written to standard output (not the engine
    // log) in the console's encoding: GBK when its locale (LC_ALL, LC_CTYPE,
    // LANG, the first one set) names a GBK, GB2312 or GB18030 codeset, else the
    // UTF-8 text as it is. Characters GBK lacks become "?".
    static void printConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static std::string toConsoleEncoding(const std::string& utf8, const std::string& locale);
    static std::string consoleLocale();
    static std::string toGbk(const std::string& utf8);
};
