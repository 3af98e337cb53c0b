// UTF-8 from the server (names, chat, typed texts): arbitrary bytes through
// the strict StringUtils conversions, the character count and length, the
// label's lenient decoder, the ui substring helper, the console's GBK
// conversion and the typewriter. Input: bytes 0 and 1 choose the substring's
// start and length, whether it is typed and the typing time; the rest is
// the text.
// Checked against a decoder written here from the UTF-8 definition: a
// conversion succeeds exactly for well-formed text, round-trips it, and
// leaves an empty output on failure; the count, the label and the substring
// helper agree on where characters end, a byte that starts no valid sequence
// being one character; every text the typewriter shows is a prefix of its
// text ending on a character boundary, one character more at each tick,
// and the last one is the whole text.

#include <cstdint>
#include <string>
#include <vector>

#include "base/stringutils.h"
#include "cocos2d.h"
#include "core/systemutil.h"
#include "fuzzsupport.h"
#include "ui/guitexttyper.h"
#include "ui/helper.h"

using fuzzsupport::require;

namespace {

// Typing a long text costs a frame per character: longer texts skip it.
constexpr size_t kMaxTypedBytes = 48;
constexpr float kFrame = 1.0f / 60.0f;

cocos2d::Director* g_director = nullptr;
cocos2d::Scene* g_scene = nullptr;
cocos2d::Label* g_label = nullptr;

// Byte length of the well-formed sequence at pos (RFC 3629, table 3-7 of
// Unicode), 0 when there is none; the code point goes to cp.
size_t wellFormed(const std::string& s, size_t pos, char32_t& cp)
{
    const auto at = [&s](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = at(pos);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    size_t len = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (pos + len > s.size()) return 0;
    const unsigned char second = at(pos + 1);
    if (second < low || second > high) return 0;
    cp = c & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) {
        if ((at(pos + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (at(pos + k) & 0x3F);
    }
    return len;
}

// The character boundaries of the text by the lenient rule, and whether it
// is well-formed throughout.
std::vector<size_t> boundaries(const std::string& text, bool& valid, std::u32string& points)
{
    std::vector<size_t> cuts{0};
    valid = true;
    for (size_t pos = 0; pos < text.size();) {
        char32_t cp = 0;
        const size_t len = wellFormed(text, pos, cp);
        if (len == 0)
            valid = false;
        else
            points += cp;
        pos += len == 0 ? 1 : len;
        cuts.push_back(pos);
    }
    return cuts;
}

void checkConversions(const std::string& text, bool valid, const std::u32string& points)
{
    std::u32string utf32 = U"x";
    require(cocos2d::StringUtils::UTF8ToUTF32(text, utf32) == valid);
    require(valid ? utf32 == points : utf32.empty());
    std::u16string utf16 = u"x";
    require(cocos2d::StringUtils::UTF8ToUTF16(text, utf16) == valid);
    if (!valid) {
        require(utf16.empty());
        return;
    }
    std::string back = "x";
    require(cocos2d::StringUtils::UTF32ToUTF8(utf32, back) && back == text);
    back = "x";
    require(cocos2d::StringUtils::UTF16ToUTF8(utf16, back) && back == text);
}

// The input's bytes as UTF-16 and UTF-32 units: what each conversion accepts
// and how it comes back.
void checkUnits(const uint8_t* data, size_t size)
{
    std::u16string units16;
    for (size_t i = 0; i + 1 < size; i += 2) units16 += char16_t(data[i] | data[i + 1] << 8);
    bool lone = false;
    for (size_t i = 0; i < units16.size(); ++i) {
        const char16_t u = units16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units16.size() && units16[i + 1] >= 0xDC00 &&
            units16[i + 1] <= 0xDFFF) {
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            lone = true;
        }
    }
    std::string utf8 = "x";
    require(cocos2d::StringUtils::UTF16ToUTF8(units16, utf8) == !lone);
    if (lone) {
        require(utf8.empty());
    } else {
        std::u16string again;
        require(cocos2d::StringUtils::UTF8ToUTF16(utf8, again) && again == units16);
    }

    std::u32string units32;
    // The top bits are cleared now and then, so that valid code points occur.
    for (size_t i = 0; i + 3 < size; i += 4) {
        const uint32_t raw =
            uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 | uint32_t(data[i + 3]) << 24;
        units32 += char32_t(data[i] & 1 ? raw & 0x1FFFFF : raw);
    }
    bool invalid = false;
    for (char32_t u : units32) invalid = invalid || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF);
    utf8 = "x";
    require(cocos2d::StringUtils::UTF32ToUTF8(units32, utf8) == !invalid);
    if (invalid) {
        require(utf8.empty());
    } else {
        std::u32string again;
        require(cocos2d::StringUtils::UTF8ToUTF32(utf8, again) && again == units32);
    }
}

void checkSubstrings(const std::string& text, const std::vector<size_t>& cuts, size_t start, size_t length)
{
    const size_t count = cuts.size() - 1;
    const std::string piece = cocos2d::ui::Helper::getSubStringOfUTF8String(text, start, length);
    const size_t from = cuts[start < count ? start : count];
    const size_t to = cuts[start + length < count ? start + length : count];
    require(piece == text.substr(from, to - from));
    // Split anywhere by characters, the two halves make the whole text.
    require(cocos2d::ui::Helper::getSubStringOfUTF8String(text, 0, start) +
                cocos2d::ui::Helper::getSubStringOfUTF8String(text, start, std::string::npos) ==
            text);
}

// Types the text in the running scene and watches every frame's label.
void checkTyping(const std::string& text, const std::vector<size_t>& cuts, int durationMs)
{
    GuiTextTyper* typer = GuiTextTyper::create(durationMs % 2 ? 120 : 0, 0, 20);
    require(typer != nullptr);
    g_scene->addChild(typer);
    typer->setTextTyper(text);
    require(typer->getContent()->getString() == text);
    typer->runScheduler(durationMs);
    require(typer->getContent()->getString().empty());

    const size_t count = cuts.size() - 1;
    size_t shown = 0;
    // The whole text is typed within the time plus a frame per character.
    const int frames = int(float(durationMs) / 1000.0f / kFrame) + int(count) + 2;
    for (int i = 0; i < frames; ++i) {
        g_director->stepFrame(i == 0 ? 0.0f : kFrame);
        const std::string& now = typer->getContent()->getString();
        if (now.empty()) continue;
        size_t characters = 0;
        while (characters < count && cuts[characters + 1] <= now.size()) ++characters;
        require(cuts[characters] == now.size() && text.compare(0, now.size(), now) == 0);
        require(characters >= shown);
        shown = characters;
    }
    if (count > 0) require(typer->getContent()->getString() == text);
    typer->removeFromParent();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::quietLog();
    g_director = cocos2d::Director::getInstance();
    g_director->setOpenGLView(cocos2d::GLViewHeadless::createWithRect("fuzz_utf8", cocos2d::Rect(0, 0, 960, 640)));
    g_scene = cocos2d::Scene::create();
    g_director->runWithScene(g_scene);
    g_director->stepFrame(0.0f);
    // A font that covers Chinese, as the game's does.
    SystemUtil::defaultFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    g_label = cocos2d::Label::create();
    g_label->retain();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    bool valid = false;
    std::u32string points;
    const std::vector<size_t> cuts = boundaries(text, valid, points);
    const size_t count = cuts.size() - 1;

    checkConversions(text, valid, points);
    checkUnits(data + 2, size - 2);
    require(cocos2d::StringUtils::getCharacterCountInUTF8String(text) == long(count));
    require(SystemUtil::getUtf8StrLen(text) == int(count));
    for (size_t i = 0; i < count; ++i) {
        require(cocos2d::StringUtils::getUTF8CharacterLength(text, cuts[i]) == cuts[i + 1] - cuts[i]);
    }
    require(cocos2d::StringUtils::getUTF8CharacterLength(text, text.size()) == 0);

    g_label->setString(text);
    require(g_label->getString() == text && g_label->getStringLength() == int(count));

    checkSubstrings(text, cuts, data[0] % (count + 2), data[1] % (count + 2));

    // GBK never takes more bytes than UTF-8; ASCII stays as it is.
    const std::string gbk = SystemUtil::toGbk(text);
    require(gbk.size() <= text.size() * 2 + 4);
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) require(gbk == text);

    // Typing costs frames: one input in four types, over at most 0.3 s.
    if (text.size() <= kMaxTypedBytes && (data[1] & 3) == 0)
        checkTyping(text, cuts, 1 + (data[0] | data[1] << 8) % 300);
    return 0;
}
