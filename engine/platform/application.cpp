#include "platform/application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/clock.h"
#include "base/director.h"
#include "base/log.h"
#include "network/curllibrary.h"
#include "platform/glview.h"

extern char** environ;

namespace cocos2d {

namespace {
Application* s_sharedApplication = nullptr;

struct LanguageEntry {
    const char* code;
    LanguageType type;
};

const LanguageEntry kLanguages[] = {
    {"en", LanguageType::ENGLISH},   {"zh", LanguageType::CHINESE},    {"fr", LanguageType::FRENCH},
    {"it", LanguageType::ITALIAN},   {"de", LanguageType::GERMAN},     {"es", LanguageType::SPANISH},
    {"nl", LanguageType::DUTCH},     {"ru", LanguageType::RUSSIAN},    {"ko", LanguageType::KOREAN},
    {"ja", LanguageType::JAPANESE},  {"hu", LanguageType::HUNGARIAN},  {"pt", LanguageType::PORTUGUESE},
    {"ar", LanguageType::ARABIC},    {"nb", LanguageType::NORWEGIAN},  {"pl", LanguageType::POLISH},
    {"tr", LanguageType::TURKISH},   {"uk", LanguageType::UKRAINIAN},  {"ro", LanguageType::ROMANIAN},
    {"bg", LanguageType::BULGARIAN},
};
} // namespace

Application* Application::getInstance()
{
    return s_sharedApplication;
}

Application::Application()
{
    s_sharedApplication = this;
}

Application::~Application()
{
    if (s_sharedApplication == this) s_sharedApplication = nullptr;
}

void Application::setAnimationInterval(float interval)
{
    if (interval > 0.0f) _animationInterval = interval;
}

const char* Application::getCurrentLanguageCode()
{
    static char code[3] = "en";
    const char* lang = std::getenv("LANG");
    if (lang && std::strlen(lang) >= 2 && lang[0] >= 'a' && lang[0] <= 'z' && lang[1] >= 'a' && lang[1] <= 'z') {
        code[0] = lang[0];
        code[1] = lang[1];
    } else {
        code[0] = 'e';
        code[1] = 'n';
    }
    return code;
}

LanguageType Application::getCurrentLanguage()
{
    const char* code = getCurrentLanguageCode();
    for (const auto& entry : kLanguages) {
        if (std::strncmp(code, entry.code, 2) == 0) return entry.type;
    }
    return LanguageType::ENGLISH;
}

Application::Platform Application::getTargetPlatform()
{
    return Platform::OS_LINUX;
}

std::string Application::getVersion()
{
    return "";
}

bool Application::openURL(const std::string& url)
{
    // Only web addresses, handed over as one argument without a shell.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        log("Application::openURL: refused \"%s\"", url.c_str());
        return false;
    }
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        log("Application::openURL: cannot start xdg-open");
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Application::run()
{
    setupGLContext();
    if (!startGame()) return 1;

    GLView* view = Director::getInstance()->getOpenGLView();
    if (!view) {
        log("Application::run: no view was set");
        return 1;
    }
    view->retain();
    // The process ends with the loop: the Lua state is closed in the director's last purge.
    Director::getInstance()->setEndsScriptEngine(true);
    // The first frame is due at once: nothing was drawn yet to pace it after.
    int64_t lastFrame = Clock::nowMicros() - static_cast<int64_t>(static_cast<double>(_animationInterval) * 1e6);
    while (true) {
        Director* director = Director::getInstance();
        // Closed from outside: let the director clean up in one last loop.
        if (view->windowShouldClose()) director->end();
        const bool ending = director->isEnded();
        // Under a manual clock (tests) frames run back to back; so does the last loop.
        if (!ending && !Clock::isManual()) {
            auto interval = static_cast<int64_t>(static_cast<double>(_animationInterval) * 1e6);
            int64_t now = Clock::nowMicros();
            if (now - lastFrame < interval) {
                std::this_thread::sleep_for(std::chrono::microseconds(interval - (now - lastFrame)));
                continue;
            }
            lastFrame = now;
        }
        // libcurl may still be loading on its own thread. It finishes before
        // the last loop takes the window and the GL libraries down: loaded
        // while they went, OpenSSL's per-thread state of the loading thread
        // was never freed (a leak at exit, seen under load).
        if (ending) CurlLibrary::finishPreload();
        director->mainLoop();
        if (ending) break;
        view->pollEvents();
    }
    view->release();
    return 0;
}

} // namespace cocos2d
