#pragma once
// A text widget that can show its text as if it were being typed: setTextTyper
// shows the whole text and reports the height it needs; runScheduler then
// replays it character by character (UTF-8 characters, so multi-byte text
// types in whole characters) over a given time. The text is a label child made
// by init; a typer made without init (the script's `new`) refuses to work
// until init is called.

#include <string>

#include "cocos2d.h"
#include "ui/widget.h"

class GuiTextTyper : public cocos2d::ui::Widget {
public:
    // A new typer, init with the arguments, autoreleased; null when init fails.
    static GuiTextTyper* create(int width = 0, int height = 0, int fontSize = 24);
    GuiTextTyper() = default;

    // Makes the label: SystemUtil::defaultFont at fontSize, aligned left and
    // top, anchored at its top left; wrapped at width when width > 0. False
    // when the widget or the label cannot be made, or init ran before.
    using cocos2d::ui::Widget::init;
    virtual bool init(int width, int height, int fontSize);

    // Shows the whole text in the colour and returns the label's content
    // height, truncated. fontSize is not used (the label keeps init's size).
    int setTextTyper(const std::string& text, int fontSize = 20,
                     const cocos2d::Color3B& color = cocos2d::Color3B::WHITE);
    // Types the text over durationMs: the label is emptied, then shows 1, 2,
    // ... n characters, one more every durationMs / n. Nothing is typed for a
    // duration below 1 or an empty text. An earlier typing is not stopped:
    // both advance the one shown count. A longer text set by setTextTyper
    // during the typing types on at the same pace to its full length.
    void runScheduler(int durationMs);
    // The label; null before init.
    cocos2d::Label* getContent() { return _label; }

    void onEnter() override;
    void onExit() override;

protected:
    ~GuiTextTyper() override;

private:
    // ticks ticks of one more character, _tickDelay apart, then onTypingEnd.
    void startTyping(int ticks);
    void onTypeTick();
    void onTypingEnd();
    bool initialised(const char* method) const;

    cocos2d::Label* _label = nullptr; // retained
    std::string _text;
    int _characterCount = 0;
    int _shownCount = 0;
    float _tickDelay = 0.0f; // seconds between two characters of the latest typing
};
