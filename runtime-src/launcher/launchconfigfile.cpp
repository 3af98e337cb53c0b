/*
 * Loads the project's JSON settings into a single object built on first request. readConfigFile
 * first restores the defaults, then reads the whole file and passes the text to parse, which
 * overwrites just the fields whose values have the right type. A missing or mistyped value
 * therefore costs only its own setting. The frame constants are the exception to the object's
 * ownership: they go straight to FrameConfig, so resetting or destroying the object does not take
 * them back.
 */
#include "launcher/launchconfigfile.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <rapidjson/document.h>

#include "core/frameconfig.h"
#include "launcher/launchoptions.h"

std::unique_ptr<LaunchConfigFile> LaunchConfigFile::s_instance;
std::string LaunchConfigFile::s_filePath = "config.json";

namespace {

// The file's bytes; false when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string& text)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    char chunk[8192];
    // fread returns 0 both at the end of the file and on an error, so ferror has to tell the two
    // apart after the loop. On an error text may already hold part of the file, and the caller
    // must drop it.
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) text.append(chunk, got);
    const bool ok = !std::ferror(in);
    std::fclose(in);
    return ok;
}

// False for a missing key, a negative number, a fraction or a quoted number; out then keeps its
// old value.
bool readUnsigned(const rapidjson::Value& object, const char* key, unsigned& out)
{
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsUint()) return false;
    out = it->value.GetUint();
    return true;
}

// A port: a number above 0; anything else leaves the default.
void readPort(const rapidjson::Value& object, const char* key, int& port)
{
    auto it = object.FindMember(key);
    if (it != object.MemberEnd() && it->value.IsInt() && it->value.GetInt() > 0) port = it->value.GetInt();
}

// A missing key or another type keeps the default, but an empty text in the file does replace it.
// The explicit length avoids a second scan for the end of the text.
void readText(const rapidjson::Value& object, const char* key, std::string& out)
{
    auto it = object.FindMember(key);
    if (it != object.MemberEnd() && it->value.IsString()) out.assign(it->value.GetString(), it->value.GetStringLength());
}

// Only JSON true and false count; 0 and 1 are numbers and leave the default.
void readBool(const rapidjson::Value& object, const char* key, bool& out)
{
    auto it = object.FindMember(key);
    if (it != object.MemberEnd() && it->value.IsBool()) out = it->value.GetBool();
}

// The protocol constants go to FrameConfig; their values are never logged.
void readFrameConstants(const rapidjson::Value& initCfg)
{
    auto key = initCfg.FindMember("frameKey");
    if (key != initCfg.MemberEnd()) {
        bool ok = false;
        uint32_t value = 0;
        if (key->value.IsUint()) {
            value = key->value.GetUint();
            ok = true;
        } else if (key->value.IsString()) {
            const char* text = key->value.GetString();
            char* end = nullptr;
            const unsigned long long parsed = std::strtoull(text, &end, 16);
            // strtoull alone would also accept leading blanks, a sign or digits without a prefix,
            // so the "0x" is checked by hand. The limit of 10 characters is the prefix plus eight
            // digits. "0x1F" gives 31, "1F" is refused, and a bare "0x" fails because parsing
            // stops at the x.
            ok = text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && end != text + 2 && *end == '\0' &&
                 key->value.GetStringLength() <= 10 && parsed <= 0xFFFFFFFFull;
            value = static_cast<uint32_t>(parsed);
        }
        if (ok) FrameConfig::setKey(value);
        else cocos2d::log("LaunchConfigFile: \"frameKey\" is not a 32-bit unsigned number, ignored");
    }

    auto perm = initCfg.FindMember("headPerm");
    if (perm != initCfg.MemberEnd()) {
        std::array<int, 4> values{{-1, -1, -1, -1}};
        bool ok = perm->value.IsArray() && perm->value.Size() == 4;
        // The loop ends at the first element that is not an int, and FrameConfig receives the
        // array only when all four were read, never a partial one.
        for (rapidjson::SizeType i = 0; ok && i < 4; ++i) {
            ok = perm->value[i].IsInt();
            if (ok) values[i] = perm->value[i].GetInt();
        }
        if (!ok) cocos2d::log("LaunchConfigFile: \"headPerm\" is not an array of four numbers, ignored");
        else FrameConfig::setHeadPerm(values);
    }
}

} // namespace

// The object belongs to s_instance, so a pointer kept by a caller dangles after destroyInstance.
// The next call then builds a new object and reads the file again.
LaunchConfigFile* LaunchConfigFile::getInstance()
{
    if (!s_instance) {
        s_instance.reset(new LaunchConfigFile());
        s_instance->readConfigFile(s_filePath);
    }
    return s_instance.get();
}

void LaunchConfigFile::destroyInstance() { s_instance.reset(); }

void LaunchConfigFile::setFilePath(const std::string& path) { s_filePath = path; }

// Assigning a fresh object makes the member initializers in the header the one place where
// defaults are kept. It also empties the preset list, which parse only appends to; without this a
// second read would add the presets twice.
void LaunchConfigFile::resetToDefaults() { *this = LaunchConfigFile(); }

void LaunchConfigFile::readConfigFile(const std::string& path)
{
    resetToDefaults();
    std::string text;
    if (!readWholeFile(path, text)) return;
    parse(path, text);
}

void LaunchConfigFile::parse(const std::string& path, const std::string& text)
{
    rapidjson::Document doc;
    // The whole document is parsed before any field is touched, so a syntax error anywhere leaves
    // every default in place.
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) {
        cocos2d::log("read json file %s failed because of %d", path.c_str(), static_cast<int>(doc.GetParseError()));
        return;
    }
    if (!doc.IsObject()) {
        cocos2d::log("LaunchConfigFile: %s does not hold a JSON object, ignored", path.c_str());
        return;
    }

    auto initCfg = doc.FindMember("init_cfg");
    if (initCfg != doc.MemberEnd() && initCfg->value.IsObject()) {
        const rapidjson::Value& cfg = initCfg->value;
        unsigned width = 0;
        unsigned height = 0;
        // A side of 0 would open no window, and one past the largest a window
        // may have would end the client with an X error: both are ignored.
        const auto side = [&path](const char* key, unsigned value) {
            if (value > unsigned(LaunchOptions::MAX_WINDOW_SIDE)) {
                cocos2d::log("LaunchConfigFile: %s of %s is %u, more than a window may have (%d); ignored", key,
                             path.c_str(), value, LaunchOptions::MAX_WINDOW_SIDE);
                return false;
            }
            return value > 0;
        };
        // Each side is checked by itself, so a file that gives one valid side keeps the default
        // for the other.
        if (readUnsigned(cfg, "width", width) && side("width", width)) _initViewSize.width = static_cast<float>(width);
        if (readUnsigned(cfg, "height", height) && side("height", height)) {
            _initViewSize.height = static_cast<float>(height);
        }
        // Runs after both sides are settled, so it also covers a mix of file and default values. A
        // file with 640 x 1136 gives 1136 x 640; a width of 500 alone meets the default height of
        // 640 and gives 640 x 500. The orientation is carried by isLandscape, not by this size.
        if (_initViewSize.height > _initViewSize.width) {
            std::swap(_initViewSize.width, _initViewSize.height);
        }
        readText(cfg, "name", _viewName);
        readBool(cfg, "isLandscape", _landscape);
        readText(cfg, "entry", _entryFile);
        readPort(cfg, "consolePort", _consolePort);
        readPort(cfg, "debugPort", _debugPort);
        readPort(cfg, "uploadPort", _uploadPort);
        readBool(cfg, "isWindowTop", _windowTop);
        readText(cfg, "resourceUrl", _resourceUrl);
        readText(cfg, "serviceScheme", _serviceScheme);
        readText(cfg, "centerHost", _centerHost);
        readText(cfg, "updateHost", _updateHost);
        readFrameConstants(cfg);
    }

    auto sizes = doc.FindMember("simulator_screen_size");
    if (sizes != doc.MemberEnd() && sizes->value.IsArray()) {
        // A preset that lacks a title or a usable side is skipped without a log, and the rest keep
        // the order of the file.
        for (const rapidjson::Value& entry : sizes->value.GetArray()) {
            if (!entry.IsObject()) continue;
            ScreenSize preset;
            unsigned width = 0;
            unsigned height = 0;
            auto title = entry.FindMember("title");
            if (title == entry.MemberEnd() || !title->value.IsString()) continue;
            if (!readUnsigned(entry, "width", width) || !readUnsigned(entry, "height", height)) continue;
            // Keeps the casts to int below within range. The window limit applied to the initial
            // view is not applied to presets, and a side of 0 is kept.
            if (width > static_cast<unsigned>(INT32_MAX) || height > static_cast<unsigned>(INT32_MAX)) continue;
            preset.title.assign(title->value.GetString(), title->value.GetStringLength());
            preset.width = static_cast<int>(width);
            preset.height = static_cast<int>(height);
            _screenSizes.push_back(preset);
        }
    }
}
