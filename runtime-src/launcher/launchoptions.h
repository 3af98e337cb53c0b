#pragma once
// The launch record: what the command line (and config.json before it) asks
// of one run of the client, and the option vector that asks the same of a new
// process.

#include <string>
#include <vector>

#include "cocos2d.h"

class LaunchOptions {
public:
    static constexpr int DEBUGGER_NONE = 0;
    static constexpr int DEBUGGER_CODE_IDE = 2;
    static constexpr int DEBUGGER_STUDIO = 3;
    // The largest window side -resolution accepts: the X server and the GL
    // drivers refuse larger surfaces, and the X error ends the client.
    static constexpr int MAX_WINDOW_SIDE = 16384;

    LaunchOptions() = default;

    // Applies the options of an argument vector (program name excluded).
    // Later options win over earlier ones; unknown options and bad values are
    // logged and change nothing.
    void parseCommandLine(const std::vector<std::string>& args);
    // The options that recreate this record in a new process (program name
    // excluded). Fields at their defaults write nothing, except the frame size
    // and the console switch, which are always written.
    std::vector<std::string> makeCommandLineVector() const;

    // Whether the arguments ask for the option list ("--help" or "-h").
    static bool asksForHelp(const std::vector<std::string>& args);
    // The option list --help prints.
    static const char* usage();

    // The first option of an argument vector that takes a value and is the
    // last argument, so has none; "" when every such option has its value.
    // The client refuses to start on such a command line.
    static std::string findOptionWithoutValue(const std::vector<std::string>& args);

    // The -workdir of an argument vector, "" when none is given.
    static std::string findProjectDir(const std::vector<std::string>& args);

    // Makes a relative project folder and writable path absolute by putting
    // base (the folder the client was started in) before them, so they keep
    // meaning the same folders once the client has entered the project.
    void resolveFolders(const std::string& base);

    // Folder paths are kept with a trailing "/" ("" stays "").
    void setProjectDir(const std::string& dir);
    const std::string& getProjectDir() const { return _projectDir; }
    void setScriptFile(const std::string& file) { _scriptFile = file; }
    const std::string& getScriptFile() const { return _scriptFile; }
    void setPackagePath(const std::string& path) { _packagePath = path; }
    const std::string& getPackagePath() const { return _packagePath; }
    void setWritablePath(const std::string& path);
    const std::string& getWritablePath() const { return _writablePath; }

    void setFrameSize(const cocos2d::Size& size) { _frameSize = size; }
    const cocos2d::Size& getFrameSize() const { return _frameSize; }
    void setFrameScale(float scale) { _frameScale = scale; }
    float getFrameScale() const { return _frameScale; }

    void setShowConsole(bool on) { _showConsole = on; }
    bool isShowConsole() const { return _showConsole; }
    void setLoadPrecompiledFramework(bool on) { _loadPrecompiledFramework = on; }
    bool isLoadPrecompiledFramework() const { return _loadPrecompiledFramework; }
    void setWriteDebugLogToFile(bool on) { _writeDebugLogToFile = on; }
    bool isWriteDebugLogToFile() const { return _writeDebugLogToFile; }
    void setDebugLogFilePath(const std::string& path) { _debugLogFilePath = path; }
    const std::string& getDebugLogFilePath() const { return _debugLogFilePath; }
    void setWindowOffset(const cocos2d::Vec2& offset) { _windowOffset = offset; }
    const cocos2d::Vec2& getWindowOffset() const { return _windowOffset; }
    void setDebuggerType(int type) { _debuggerType = type; }
    int getDebuggerType() const { return _debuggerType; }
    void setAppMenu(bool on) { _appMenu = on; }
    bool isAppMenu() const { return _appMenu; }
    void setResizeWindow(bool on) { _resizeWindow = on; }
    bool isResizeWindow() const { return _resizeWindow; }
    void setRetinaDisplay(bool on) { _retinaDisplay = on; }
    bool isRetinaDisplay() const { return _retinaDisplay; }
    void setConsolePort(int port) { _consolePort = port; }
    int getConsolePort() const { return _consolePort; }
    void setUploadPort(int port) { _uploadPort = port; }
    int getUploadPort() const { return _uploadPort; }
    void setBindAddress(const std::string& address) { _bindAddress = address; }
    const std::string& getBindAddress() const { return _bindAddress; }
    // The resource server's base address (-resource-url); "" means none, and
    // nothing is downloaded on demand.
    void setResourceUrl(const std::string& url) { _resourceUrl = url; }
    const std::string& getResourceUrl() const { return _resourceUrl; }
    void setSearchPaths(const std::vector<std::string>& paths) { _searchPaths = paths; }
    const std::vector<std::string>& getSearchPaths() const { return _searchPaths; }

private:
    std::string _projectDir;
    std::string _scriptFile;
    std::string _packagePath;
    std::string _writablePath;
    cocos2d::Size _frameSize{1136.0f, 640.0f};
    float _frameScale = 1.0f;
    bool _showConsole = true;
    bool _loadPrecompiledFramework = false;
    bool _writeDebugLogToFile = false;
    cocos2d::Vec2 _windowOffset;
    int _debuggerType = DEBUGGER_NONE;
    bool _appMenu = true;
    bool _resizeWindow = false;
    bool _retinaDisplay = false;
    std::string _debugLogFilePath = "debug.log";
    int _consolePort = 6010;
    int _uploadPort = 6020;
    std::string _bindAddress;
    std::string _resourceUrl;
    std::vector<std::string> _searchPaths;
};
