/*
 * Shows a text in a label and replays it one UTF-8 character at a time. setTextTyper stores the
 * text and shows it whole; runScheduler empties the label, works out the delay per character and
 * starts a tagged action on the label, whose ticks raise the shown count and set an ever longer
 * prefix. When an action ends, the count is compared with the stored text and any rest is typed by
 * a further action. The label must exist first, so init comes before the text calls.
 */
#include "ui/guitexttyper.h"

#include "base/stringutils.h"
#include "core/systemutil.h"
#include "ui/helper.h"

using cocos2d::Label;

namespace {

// Tags the typing actions on the label, so the typer can stop its own only.
constexpr int kTypingActionTag = 0x7479;

} // namespace

GuiTextTyper* GuiTextTyper::create(int width, int height, int fontSize)
{
    auto* typer = new GuiTextTyper();
    if (!typer->init(width, height, fontSize)) {
        delete typer;
        return nullptr;
    }
    typer->autorelease();
    return typer;
}

GuiTextTyper::~GuiTextTyper()
{
    if (!_label) return;
    // A typing action keeps the label, not the typer: it must not tick into a
    // typer that is gone.
    _label->stopAllActionsByTag(kTypingActionTag);
    _label->release();
}

bool GuiTextTyper::init(int width, int height, int fontSize)
{
    // A second label would overwrite the retained pointer, and the first could no longer be
    // released.
    if (_label) {
        cocos2d::log("GuiTextTyper::init: already initialised");
        return false;
    }
    if (!Widget::init()) return false;
    Label* label = Label::create("", SystemUtil::defaultFont, static_cast<float>(fontSize), cocos2d::Size::ZERO,
                                 cocos2d::TextHAlignment::LEFT, cocos2d::TextVAlignment::TOP);
    if (!label) {
        cocos2d::log("GuiTextTyper::init: the label cannot be made");
        return false;
    }
    if (width > 0) label->setDimensions(static_cast<float>(width), static_cast<float>(height));
    label->setAlignment(cocos2d::TextHAlignment::LEFT, cocos2d::TextVAlignment::TOP);
    label->setAnchorPoint(cocos2d::Vec2::UNIT_Y);
    // This reference is the typer's own, besides the one addChild takes, so _label stays valid
    // until the destructor even when the label is removed from its parent.
    label->retain();
    _label = label;
    addChild(label);
    return true;
}

bool GuiTextTyper::initialised(const char* method) const
{
    if (_label) return true;
    cocos2d::log("GuiTextTyper::%s: not initialised (init was not called)", method);
    return false;
}

int GuiTextTyper::setTextTyper(const std::string& text, int fontSize, const cocos2d::Color3B& color)
{
    (void)fontSize;
    if (!initialised("setTextTyper")) return 0;
    _label->setString("");
    _text = text;
    _label->setColor(color);
    _label->setString(_text);
    return static_cast<int>(_label->getContentSize().height);
}

void GuiTextTyper::runScheduler(int durationMs)
{
    if (!initialised("runScheduler")) return;
    _label->setString("");
    _characterCount = static_cast<int>(cocos2d::StringUtils::getCharacterCountInUTF8String(_text));
    _shownCount = 0;
    if (durationMs < 1 || _characterCount <= 0) return;

    // Milliseconds become seconds per character: 2000 ms for 40 characters gives 2000 / (40 *
    // 1000) = 0.05.
    _tickDelay = static_cast<float>(durationMs) / (static_cast<float>(_characterCount) * 1000.0f);
    startTyping(_characterCount);
}

void GuiTextTyper::startTyping(int ticks)
{
    auto* tick = cocos2d::CallFunc::create([this]() { onTypeTick(); });
    // The tick precedes the delay, so the first character does not wait for one.
    auto* step = cocos2d::Sequence::createWithTwoActions(tick, cocos2d::DelayTime::create(_tickDelay));
    auto* repeat = cocos2d::Repeat::create(step, static_cast<unsigned int>(ticks));
    auto* typing =
        cocos2d::Sequence::createWithTwoActions(repeat, cocos2d::CallFunc::create([this]() { onTypingEnd(); }));
    typing->setTag(kTypingActionTag);
    _label->runAction(typing);
}

void GuiTextTyper::onTypingEnd()
{
    // A longer text set during the typing has characters left: they type on
    // at the same pace, so the label never stays cut.
    const int total = static_cast<int>(cocos2d::StringUtils::getCharacterCountInUTF8String(_text));
    // With 5 characters shown and 8 in the text, 3 more ticks run; a text that became shorter
    // starts nothing.
    if (_shownCount < total) startTyping(total - _shownCount);
}

void GuiTextTyper::onTypeTick()
{
    ++_shownCount;
    // The prefix is cut from the stored text anew on each tick, so a text replaced during the
    // typing shows from its own beginning.
    _label->setString(
        cocos2d::ui::Helper::getSubStringOfUTF8String(_text, 0, static_cast<std::string::size_type>(_shownCount)));
}

void GuiTextTyper::onEnter() { Widget::onEnter(); }

void GuiTextTyper::onExit()
{
    cocos2d::Director::getInstance()->getScheduler()->unschedule("textdelay", this);
    Widget::onExit();
}
