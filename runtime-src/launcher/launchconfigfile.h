#pragma once
// The reader of the project's config.json: the initial view, the window
// title, the entry file, the ports and the screen-size presets. One instance,
// created and loaded on first use.
//
// "init_cfg" may also carry the protocol constants "frameKey" (an unsigned
// number or a "0x" hexadecimal text) and "headPerm" (four numbers); they are
// handed to FrameConfig when read and never logged.

#include <memory>
#include <string>
#include <vector>

#include "cocos2d.h"

class LaunchConfigFile {
public:
    struct ScreenSize {
        std::string title;
        int width = 0;
        int height = 0;
    };

    // Created on first use and loaded from the file named by setFilePath
    // ("config.json" in the working folder unless set).
    static LaunchConfigFile* getInstance();
    static void destroyInstance();
    // Where getInstance loads from; affects only an instance not yet created.
    static void setFilePath(const std::string& path);

    // Back to the defaults, then the values of the file. A missing file leaves
    // the defaults silently; a malformed one is logged and leaves them too.
    void readConfigFile(const std::string& path);

    // Width is always the larger side.
    const cocos2d::Size& getInitViewSize() const { return _initViewSize; }
    const std::string& getInitViewName() const { return _viewName; }
    const std::string& getEntryFile() const { return _entryFile; }
    bool isLandscape() const { return _landscape; }
    bool isWindowTop() const { return _windowTop; }
    int getConsolePort() const { return _consolePort; }
    int getUploadPort() const { return _uploadPort; }
    int getDebugPort() const { return _debugPort; }
    const std::string& getBindAddress() const { return _bindAddress; }
    // init_cfg "resourceUrl": the resource server's base address, "" when none.
    const std::string& getResourceUrl() const { return _resourceUrl; }
    // init_cfg "serviceScheme", "centerHost" and "updateHost": the scheme
    // ("https" unless a deployment on plain HTTP says "http") and hosts of the
    // two service addresses the scripts read; "" for a host not given.
    const std::string& getServiceScheme() const { return _serviceScheme; }
    const std::string& getCenterHost() const { return _centerHost; }
    const std::string& getUpdateHost() const { return _updateHost; }
    const std::vector<ScreenSize>& getScreenSizes() const { return _screenSizes; }

private:
    void resetToDefaults();
    void parse(const std::string& path, const std::string& text);

    cocos2d::Size _initViewSize{1136.0f, 640.0f};
    std::string _viewName = "Orvane of zeph2";
    std::string _entryFile;
    bool _landscape = true;
    bool _windowTop = false;
    int _consolePort = 6010;
    int _uploadPort = 6020;
    int _debugPort = 1024;
    std::string _bindAddress;
    std::string _resourceUrl;
    std::string _serviceScheme = "https";
    std::string _centerHost;
    std::string _updateHost;
    std::vector<ScreenSize> _screenSizes;

    static std::unique_ptr<LaunchConfigFile> s_instance;
    static std::string s_filePath;
};
