#pragma once
// A Label as a widget. Its content size is the label's, unless
// ignoreContentAdaptWithSize(false): then the text is laid out within the
// set size.

#include <string>

#include "2d/label.h"
#include "ui/widget.h"

namespace cocos2d {
namespace ui {

class Text : public Widget {
public:
    static const int DEFAULT_FONT_SIZE = 10;

    // Empty text in the fallback font.
    static Text* create();
    // A font file; a missing one takes the fallback font.
    static Text* create(const std::string& textContent, const std::string& fontName, float fontSize);

    bool init() override;
    virtual bool init(const std::string& textContent, const std::string& fontName, float fontSize);

    void setString(const std::string& text);
    const std::string& getString() const;
    ssize_t getStringLength() const;

    void setFontSize(float size);
    float getFontSize() const { return _fontSize; }
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return _fontName; }

    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const;
    void enableOutline(const Color4B& outlineColor, int outlineSize = 1);
    void disableEffect();

    // The box the text wraps in (0: that side follows the text).
    void setTextAreaSize(const Size& size);
    const Size& getTextAreaSize() const;
    void setTextHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const;
    void setTextVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getTextVerticalAlignment() const;

    Size getVirtualRendererSize() const override;
    Node* getVirtualRenderer() override;
    std::string getDescription() const override;

protected:
    Text();
    ~Text() override;
    void onSizeChanged() override;

private:
    void labelChanged();

    // A protected child (retained there, and out of reach of removeChild,
    // so no script can take it away).
    Label* _labelRenderer = nullptr;
    std::string _fontName;
    float _fontSize = static_cast<float>(DEFAULT_FONT_SIZE);
};

} // namespace ui
} // namespace cocos2d
