#pragma once
// The application object: the client derives from it and the desktop entry
// calls run(). run() asks for the GL context attributes, calls the launch hook
// once and then drives the Director one frame per animation interval until
// the Director ends or the view closes.

#include <string>

namespace cocos2d {

enum class LanguageType {
    ENGLISH = 0,
    CHINESE,
    FRENCH,
    ITALIAN,
    GERMAN,
    SPANISH,
    DUTCH,
    RUSSIAN,
    KOREAN,
    JAPANESE,
    HUNGARIAN,
    PORTUGUESE,
    ARABIC,
    NORWEGIAN,
    POLISH,
    TURKISH,
    UKRAINIAN,
    ROMANIAN,
    BULGARIAN
};

class Application {
public:
    enum class Platform {
        OS_WINDOWS,
        OS_LINUX,
        OS_MAC,
        OS_ANDROID,
        OS_IPHONE,
        OS_IPAD
    };

    // The one application of the process (the latest constructed).
    static Application* getInstance();

    Application();
    virtual ~Application();

    // Launching has finished; false ends run() before the first frame.
    virtual bool startGame() = 0;
    // The application went to the background.
    virtual void pauseApp() = 0;
    // The application came back to the foreground.
    virtual void resumeApp() = 0;
    // Frame interval of the loop in seconds.
    virtual void setAnimationInterval(float interval);
    // Sets the GL context attributes (GLView::setGLContextAttrs) before the view exists.
    virtual void setupGLContext() {}

    virtual LanguageType getCurrentLanguage();
    // Two-letter ISO 639-1 code.
    virtual const char* getCurrentLanguageCode();
    virtual Platform getTargetPlatform();
    virtual std::string getVersion();
    // Opens an http or https address in the desktop's browser.
    virtual bool openURL(const std::string& url);

    float getAnimationInterval() const { return _animationInterval; }

    // The loop. Returns 0 after a normal end, 1 when the launch hook failed
    // or no view was set.
    int run();

private:
    float _animationInterval = 1.0f / 60.0f;
};

} // namespace cocos2d
