/*
 * Leaves text, font and layout to one label and keeps the widget's size in step with it. Setters
 * that can change the layout end in labelChanged, which offers the label's size to the widget; in
 * the other direction, onSizeChanged gives a fixed widget size to the label as its box. The label
 * is made in init and the setters use it without a check, so init must have succeeded before they
 * are called.
 */
#include "ui/text.h"

#include <new>

namespace cocos2d {
namespace ui {

Text::Text() = default;
Text::~Text() = default;

Text* Text::create()
{
    auto* text = new (std::nothrow) Text();
    if (text && text->init()) {
        text->autorelease();
        return text;
    }
    delete text;
    return nullptr;
}

Text* Text::create(const std::string& textContent, const std::string& fontName, float fontSize)
{
    auto* text = new (std::nothrow) Text();
    if (text && text->init(textContent, fontName, fontSize)) {
        text->autorelease();
        return text;
    }
    delete text;
    return nullptr;
}

// Goes through the virtual three-argument init, so a subclass that overrides that one is reached
// from both.
bool Text::init() { return init("", "", static_cast<float>(DEFAULT_FONT_SIZE)); }

bool Text::init(const std::string& textContent, const std::string& fontName, float fontSize)
{
    if (!Widget::init()) return false;
    // Kept as requested, so getFontName returns this name even when the label took the fallback
    // font.
    _fontName = fontName;
    _fontSize = fontSize;
    _labelRenderer = Label::createWithTTF(textContent, fontName, fontSize);
    if (!_labelRenderer) return false;
    _labelRenderer->setAnchorPoint(Vec2(0.5f, 0.5f));
    addProtectedChild(_labelRenderer, -1);
    labelChanged();
    return true;
}

std::string Text::getDescription() const { return "<Text | Tag = " + std::to_string(_tag) + ">"; }

void Text::labelChanged() { updateContentSizeWithTextureSize(_labelRenderer->getContentSize()); }

void Text::setString(const std::string& text)
{
    // Setting the same text again skips the new layout and the size update.
    if (text == _labelRenderer->getString()) return;
    _labelRenderer->setString(text);
    labelChanged();
}

const std::string& Text::getString() const { return _labelRenderer->getString(); }

ssize_t Text::getStringLength() const { return _labelRenderer->getStringLength(); }

void Text::setFontSize(float size)
{
    // The negated test also refuses a value that is not a number, for which every comparison is
    // false.
    if (!(size > 0.0f)) return;
    _fontSize = size;
    _labelRenderer->setSystemFontSize(size);
    labelChanged();
}

void Text::setFontName(const std::string& name)
{
    _fontName = name;
    TTFConfig config = _labelRenderer->getTTFConfig();
    config.fontFilePath = name;
    _labelRenderer->setTTFConfig(config);
    labelChanged();
}

// Colour does not affect the layout, so no size update follows.
void Text::setTextColor(const Color4B& color) { _labelRenderer->setTextColor(color); }

const Color4B& Text::getTextColor() const { return _labelRenderer->getTextColor(); }

void Text::enableOutline(const Color4B& outlineColor, int outlineSize)
{
    _labelRenderer->enableOutline(outlineColor, outlineSize);
    labelChanged();
}

void Text::disableEffect()
{
    _labelRenderer->disableEffect();
    labelChanged();
}

void Text::setTextAreaSize(const Size& size)
{
    _labelRenderer->setDimensions(size.width, size.height);
    labelChanged();
}

const Size& Text::getTextAreaSize() const { return _labelRenderer->getDimensions(); }

void Text::setTextHorizontalAlignment(TextHAlignment alignment)
{
    _labelRenderer->setHorizontalAlignment(alignment);
    labelChanged();
}

TextHAlignment Text::getTextHorizontalAlignment() const { return _labelRenderer->getHorizontalAlignment(); }

void Text::setTextVerticalAlignment(TextVAlignment alignment)
{
    _labelRenderer->setVerticalAlignment(alignment);
    labelChanged();
}

TextVAlignment Text::getTextVerticalAlignment() const { return _labelRenderer->getVerticalAlignment(); }

Size Text::getVirtualRendererSize() const
{
    // Before init has made the label, a query for the size gets zero.
    return _labelRenderer ? _labelRenderer->getContentSize() : Size::ZERO;
}

Node* Text::getVirtualRenderer() { return _labelRenderer; }

void Text::onSizeChanged()
{
    if (!_labelRenderer) return;
    // A fixed size becomes the box the text is laid out in, so the glyphs are not stretched as a
    // picture would be. For 120 by 40 the label gets that box and its centre goes to (60, 20).
    if (!_ignoreSize) _labelRenderer->setDimensions(_contentSize.width, _contentSize.height);
    _labelRenderer->setPosition(_contentSize.width / 2.0f, _contentSize.height / 2.0f);
}

} // namespace ui
} // namespace cocos2d
