/*
 * Turns an argument vector into a launch record and a record back into an argument vector, so that
 * one client can pass its settings to the next. parseCommandLine walks the vector once and stores
 * values through the setters; it touches only the fields its options name, so repeated passes over
 * one record layer on each other. makeCommandLineVector writes options in the form the parser
 * reads. The static helpers scan a raw vector without building a record. A new option that takes a
 * value has to be added to the parser, to the table in findOptionWithoutValue and to the usage
 * text alike.
 */
#include "launcher/launchoptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "base/stringutils.h"

namespace {

// An empty folder stays empty because adding a slash would turn "not given" into the root folder.
std::string withTrailingSlash(const std::string& dir)
{
    if (dir.empty() || dir.back() == '/') return dir;
    return dir + "/";
}

// A whole decimal int in [1, INT_MAX]; false for anything else.
bool parsePositive(const std::string& text, int& out)
{
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // errno catches numbers too large for long, and *end catches trailing text, as in "640px". The
    // accepted range ends at 1000000, which keeps the cast to int exact.
    if (errno != 0 || *end != '\0' || value <= 0 || value > 1000000) return false;
    out = static_cast<int>(value);
    return true;
}

// A whole decimal int of either sign; false for anything else.
bool parseInt(const std::string& text, int& out)
{
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The same checks as in parsePositive, but zero and negative values pass, down to -1000000.
    if (errno != 0 || *end != '\0' || value < -1000000 || value > 1000000) return false;
    out = static_cast<int>(value);
    return true;
}

void logUnsupported(const std::string& option)
{
    cocos2d::log("LaunchOptions: %s is not supported on this platform", option.c_str());
}

} // namespace

void LaunchOptions::setProjectDir(const std::string& dir) { _projectDir = withTrailingSlash(dir); }

void LaunchOptions::setWritablePath(const std::string& path) { _writablePath = withTrailingSlash(path); }

void LaunchOptions::resolveFolders(const std::string& base)
{
    // With base "/home/u" the folder "game/" becomes "/home/u/game/". An absolute folder is
    // returned as it is, so a second call with an absolute base changes nothing. An empty folder
    // stays empty and does not become base. Only text is joined: "." and ".." parts remain in the
    // result.
    const auto resolved = [&base](const std::string& dir) {
        if (dir.empty() || dir[0] == '/' || base.empty()) return dir;
        return withTrailingSlash(base) + dir;
    };
    _projectDir = resolved(_projectDir);
    _writablePath = resolved(_writablePath);
}

// Looks at every argument, including those that stand as the value of another option, so "-entry
// -h" also asks for help.
bool LaunchOptions::asksForHelp(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") return true;
    }
    return false;
}

const char* LaunchOptions::usage()
{
    return "Usage: Quenmar [options]\n"
           "Starts the client on a project folder (its src/main.lua and config.json).\n"
           "\n"
           "  -workdir FOLDER          project folder (default: the current folder)\n"
           "  -writable-path FOLDER    folder for downloads and saved data (default: the project folder)\n"
           "  -resolution WxH          window size, e.g. 1136x640\n"
           "  -landscape, -portrait    window size 1136x640 or 640x1136\n"
           "  -scale NUMBER            window scale\n"
           "  -position X,Y            window offset\n"
           "  -resize-window           resizable window\n"
           "  -console enable|disable  echo the log to the console (default: enable)\n"
           "  -write-debug-log FILE    write the log to FILE too\n"
           "  -search-path A;B         extra search paths\n"
           "  -resource-url URL        address the artwork is downloaded from\n"
           "  -entry FILE              recorded for a relaunch; the entry script is always src/main.lua\n"
           "  -screenshot FILE         save the 240th frame as PNG and end\n"
           "  -screenshot-frames N     with -screenshot: save the Nth frame instead\n"
           "  -frame-times FILE        write one line per frame to FILE: its end on the monotonic clock,\n"
           "                           its wall time and the main thread's CPU time, in ms\n"
           "  -h, --help               print this list and end\n"
           "\n"
           "Accepted and logged as not supported here: -debugger, -app-menu, -retina-display, -port, -listen.\n"
           "Unknown options are logged and ignored.\n";
}

std::string LaunchOptions::findOptionWithoutValue(const std::vector<std::string>& args)
{
    // Every option that reads the argument after it, the launcher's own
    // (-screenshot, -screenshot-frames, -frame-times) included.
    static const char* const kTakesValue[] = {
        "-workdir",         "-writable-path", "-entry",      "-resolution",        "-scale",
        "-write-debug-log", "-console",       "-position",   "-debugger",          "-listen",
        "-resource-url",    "-search-path",   "-screenshot", "-screenshot-frames", "-frame-times",
    };
    // The index skips each value, so a value that looks like an option is not judged as one.
    // {"-entry", "-scale"} returns "", since "-scale" is the value of "-entry", while
    // {"-landscape", "-scale"} returns "-scale". The table must name the same options for which
    // parseCommandLine advances its index, or the two would pair arguments differently.
    for (size_t i = 0; i < args.size(); ++i) {
        const bool takesValue =
            std::find(std::begin(kTakesValue), std::end(kTakesValue), args[i]) != std::end(kTakesValue);
        if (!takesValue) continue;
        if (i + 1 == args.size()) return args[i];
        ++i;
    }
    return "";
}

std::string LaunchOptions::findProjectDir(const std::vector<std::string>& args)
{
    std::string dir;
    // The bound i + 1 keeps args[++i] inside the vector and, unlike size() - 1, does not wrap
    // around when the vector is empty. The last -workdir wins, and the folder is returned as
    // typed, without the trailing slash setProjectDir adds.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-workdir") dir = args[++i];
    }
    return dir;
}

void LaunchOptions::parseCommandLine(const std::vector<std::string>& args)
{
    const size_t count = args.size();
    for (size_t i = 0; i < count; ++i) {
        // The reference stays bound to the option's own element when i moves on to the value, so
        // later messages that use arg still name the option.
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < count;

        if (arg == "-workdir") {
            if (!hasValue) continue;
            setProjectDir(args[++i]);
            // Fills only an empty writable path, so an explicit -writable-path holds whether it
            // comes before or after -workdir.
            if (_writablePath.empty()) setWritablePath(_projectDir);
        } else if (arg == "-writable-path") {
            if (hasValue) setWritablePath(args[++i]);
        } else if (arg == "-entry") {
            if (hasValue) setScriptFile(args[++i]);
        } else if (arg == "-landscape") {
            setFrameSize(cocos2d::Size(1136.0f, 640.0f));
        } else if (arg == "-portrait") {
            setFrameSize(cocos2d::Size(640.0f, 1136.0f));
        } else if (arg == "-resolution") {
            if (!hasValue) continue;
            // The value is consumed before it is checked, so a bad one is not taken for an option
            // on the next turn.
            const std::string& value = args[++i];
            const size_t x = value.find('x');
            int width = 0;
            int height = 0;
            // For "1136x640" x is 4, and the parts are "1136" and "640". The test for npos has to
            // come first, because npos + 1 wraps to 0 and would pass the whole text as the height.
            // "1136x" fails on its empty height, and "1136x640x2" fails because "640x2" has text
            // after the number.
            if (x == std::string::npos || x == 0 || !parsePositive(value.substr(0, x), width) ||
                !parsePositive(value.substr(x + 1), height)) {
                cocos2d::log("LaunchOptions: bad -resolution %s (width x height, e.g. 1136x640)", value.c_str());
                continue;
            }
            if (width > MAX_WINDOW_SIDE || height > MAX_WINDOW_SIDE) {
                cocos2d::log("LaunchOptions: -resolution %s refused: a window is at most %d pixels a side",
                             value.c_str(), MAX_WINDOW_SIDE);
                continue;
            }
            setFrameSize(cocos2d::Size(static_cast<float>(width), static_cast<float>(height)));
        } else if (arg == "-scale") {
            if (!hasValue) continue;
            const std::string& value = args[++i];
            char* end = nullptr;
            const float scale = std::strtof(value.c_str(), &end);
            // The first test refuses text with no number at all, the second a number with a tail
            // such as "1.5x". strtof also accepts "inf" and "nan" and returns infinity on
            // overflow, which is why isfinite is needed.
            if (end == value.c_str() || *end != '\0' || !std::isfinite(scale) || scale <= 0.0f) {
                cocos2d::log("LaunchOptions: bad -scale %s", value.c_str());
                continue;
            }
            setFrameScale(scale);
        } else if (arg == "-write-debug-log") {
            if (!hasValue) continue;
            setDebugLogFilePath(args[++i]);
            // Path and switch are set together, since makeCommandLineVector writes the path only
            // while the switch is on.
            setWriteDebugLogToFile(true);
        } else if (arg == "-console") {
            // Exactly "enable" turns the echo on; any other value turns it off without a message.
            if (hasValue) setShowConsole(args[++i] == "enable");
        } else if (arg == "-position") {
            if (!hasValue) continue;
            const std::string& value = args[++i];
            const size_t comma = value.find(',');
            int x = 0;
            int y = 0;
            // Offsets may be negative: "-20,40" gives x -20 and y 40. Blanks before a number are
            // accepted, since strtol skips them.
            if (comma == std::string::npos || comma == 0 || !parseInt(value.substr(0, comma), x) ||
                !parseInt(value.substr(comma + 1), y)) {
                cocos2d::log("LaunchOptions: bad -position %s", value.c_str());
                continue;
            }
            setWindowOffset(cocos2d::Vec2(static_cast<float>(x), static_cast<float>(y)));
        } else if (arg == "-debugger") {
            if (!hasValue) continue;
            const std::string& value = args[++i];
            // An unknown name leaves the type as it was. A known one is stored despite the
            // message, so that it is passed on at a relaunch.
            if (value == "codeide") setDebuggerType(DEBUGGER_CODE_IDE);
            else if (value == "studio") setDebuggerType(DEBUGGER_STUDIO);
            logUnsupported(arg);
        } else if (arg == "-app-menu") {
            setAppMenu(true);
            logUnsupported(arg);
        } else if (arg == "-resize-window") {
            setResizeWindow(true);
        } else if (arg == "-retina-display") {
            setRetinaDisplay(true);
            logUnsupported(arg);
        } else if (arg == "-port") {
            // No value is consumed here. A number that follows is examined as an argument of its
            // own and, having no leading '-', is passed over silently.
            logUnsupported(arg);
        } else if (arg == "-listen") {
            if (!hasValue) continue;
            setBindAddress(args[++i]);
            logUnsupported(arg);
        } else if (arg == "-resource-url") {
            if (hasValue) setResourceUrl(args[++i]);
        } else if (arg == "-search-path") {
            if (!hasValue) continue;
            std::vector<std::string> paths;
            const std::string& value = args[++i];
            size_t start = 0;
            // Splits at each ';' and drops empty parts: "a;;b" gives "a" and "b". When no
            // separator is left, end becomes the size, so start ends up one past it and the loop
            // stops. The list replaces the earlier one, and an empty value clears it.
            while (start <= value.size()) {
                size_t end = value.find(';', start);
                if (end == std::string::npos) end = value.size();
                if (end > start) paths.push_back(value.substr(start, end - start));
                start = end + 1;
            }
            setSearchPaths(paths);
        } else if (!arg.empty() && arg[0] == '-') {
            cocos2d::log("LaunchOptions: unknown option %s", arg.c_str());
        }
    }
}

// Option and value are separate elements, so a folder name with blanks needs no quoting as long as
// the vector is passed on element by element.
std::vector<std::string> LaunchOptions::makeCommandLineVector() const
{
    std::vector<std::string> out;
    auto add = [&out](const std::string& option, const std::string& value) {
        out.push_back(option);
        out.push_back(value);
    };
    if (!_projectDir.empty()) add("-workdir", _projectDir);
    if (!_scriptFile.empty()) add("-entry", _scriptFile);
    if (!_writablePath.empty()) add("-writable-path", _writablePath);
    // The casts drop any fraction because -resolution accepts whole numbers only.
    add("-resolution", cocos2d::StringUtils::format("%dx%d", static_cast<int>(_frameSize.width),
                                                    static_cast<int>(_frameSize.height)));
    // Nine significant digits read back as the same float.
    if (_frameScale != 1.0f) add("-scale", cocos2d::StringUtils::format("%.9g", static_cast<double>(_frameScale)));
    if (_writeDebugLogToFile) add("-write-debug-log", _debugLogFilePath);
    add("-console", _showConsole ? "enable" : "disable");
    // One coordinate other than 0 is enough to write both, as the parser needs the pair: an offset
    // of 0 and 40 gives "0,40".
    if (_windowOffset.x != 0.0f || _windowOffset.y != 0.0f) {
        add("-position", cocos2d::StringUtils::format("%d,%d", static_cast<int>(_windowOffset.x),
                                                      static_cast<int>(_windowOffset.y)));
    }
    if (_debuggerType == DEBUGGER_CODE_IDE) add("-debugger", "codeide");
    if (_debuggerType == DEBUGGER_STUDIO) add("-debugger", "studio");
    if (_resizeWindow) out.push_back("-resize-window");
    if (_retinaDisplay) out.push_back("-retina-display");
    if (!_bindAddress.empty()) add("-listen", _bindAddress);
    if (!_resourceUrl.empty()) add("-resource-url", _resourceUrl);
    if (!_searchPaths.empty()) {
        std::string joined;
        // Uses the separator parseCommandLine splits on, so a path that itself contains ';' would
        // come back as two.
        for (const std::string& path : _searchPaths) {
            if (!joined.empty()) joined += ";";
            joined += path;
        }
        add("-search-path", joined);
    }
    return out;
}
