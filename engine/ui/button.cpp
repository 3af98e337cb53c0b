/*
 * Holds three sprites at once and switches their visibility as the press state changes, instead of
 * swapping textures. Each load records in a flag whether that picture is available, and the state
 * handlers choose by these flags. The natural size comes from the normal picture or, without one,
 * from the title; adaptRenderers then fits pictures and title to the content size. The title
 * setters create the label on demand, so a button without a title never has one.
 */
#include "ui/button.h"

#include <new>

#include "2d/label.h"
#include "2d/sprite.h"

namespace cocos2d {
namespace ui {

namespace {
// The title has the higher order, so it is drawn over the pictures.
const int PICTURE_Z = -2;
const int TITLE_Z = -1;

Size shownSize(const Sprite* sprite) { return sprite ? sprite->getContentSize() : Size::ZERO; }
} // namespace

Button::Button() = default;
Button::~Button() = default;

Button* Button::create()
{
    // A failed allocation gives null, which both the check and the delete below accept. On success
    // the autorelease pool owns the button, so a caller that keeps it must retain it or add it to
    // a parent.
    auto* button = new (std::nothrow) Button();
    if (button && button->init()) {
        button->autorelease();
        return button;
    }
    delete button;
    return nullptr;
}

Button* Button::create(const std::string& normalImage, const std::string& selectedImage,
                       const std::string& disableImage, TextureResType texType)
{
    auto* button = new (std::nothrow) Button();
    if (button && button->init(normalImage, selectedImage, disableImage, texType)) {
        button->autorelease();
        return button;
    }
    delete button;
    return nullptr;
}

bool Button::init()
{
    if (!Widget::init()) return false;
    _normalRenderer = Sprite::create();
    _pressedRenderer = Sprite::create();
    _disabledRenderer = Sprite::create();
    if (!_normalRenderer || !_pressedRenderer || !_disabledRenderer) return false;
    addProtectedChild(_normalRenderer, PICTURE_Z);
    addProtectedChild(_pressedRenderer, PICTURE_Z);
    addProtectedChild(_disabledRenderer, PICTURE_Z);
    setTouchEnabled(true);
    // The style set during Widget::init had no effect in show, so the starting picture is chosen
    // here.
    show(_normalRenderer);
    return true;
}

bool Button::init(const std::string& normalImage, const std::string& selectedImage,
                  const std::string& disableImage, TextureResType texType)
{
    // Only the basic setup can make this fail; the results of the picture loads are not part of
    // the return value.
    if (!init()) return false;
    loadTextures(normalImage, selectedImage, disableImage, texType);
    return true;
}

std::string Button::getDescription() const { return "<Button | Tag = " + std::to_string(_tag) + ">"; }

// --- pictures ---------------------------------------------------------------------

void Button::loadTextures(const std::string& normal, const std::string& selected, const std::string& disabled,
                          TextureResType texType)
{
    loadTextureNormal(normal, texType);
    loadTexturePressed(selected, texType);
    loadTextureDisabled(disabled, texType);
}

void Button::loadTextureNormal(const std::string& normal, TextureResType texType)
{
    // An empty name means no change, so loadTextures can replace some pictures and leave the
    // others.
    if (normal.empty()) return;
    _normalLoaded = loadSpriteTexture(_normalRenderer, normal, texType, "Button::loadTextureNormal");
    // Runs after a failed load too: the size offered is then the title's, or zero when there is no
    // title.
    updateContentSizeWithTextureSize(getVirtualRendererSize());
}

void Button::loadTexturePressed(const std::string& selected, TextureResType texType)
{
    if (selected.empty()) return;
    _pressedLoaded = loadSpriteTexture(_pressedRenderer, selected, texType, "Button::loadTexturePressed");
    // This picture has no say in the button's size; it is only fitted to the size already there.
    adaptRenderers();
}

void Button::loadTextureDisabled(const std::string& disabled, TextureResType texType)
{
    if (disabled.empty()) return;
    _disabledLoaded = loadSpriteTexture(_disabledRenderer, disabled, texType, "Button::loadTextureDisabled");
    adaptRenderers();
}

void Button::show(Sprite* renderer)
{
    // Widget::init sets the first style before the pictures exist.
    if (!_normalRenderer) return;
    _normalRenderer->setVisible(renderer == _normalRenderer);
    _pressedRenderer->setVisible(renderer == _pressedRenderer);
    _disabledRenderer->setVisible(renderer == _disabledRenderer);
}

void Button::onPressStateChangedToNormal() { show(_normalRenderer); }

// The flag is tested rather than the pointer, because the sprite exists, though empty, from init
// on.
void Button::onPressStateChangedToPressed() { show(_pressedLoaded ? _pressedRenderer : _normalRenderer); }

void Button::onPressStateChangedToDisabled() { show(_disabledLoaded ? _disabledRenderer : _normalRenderer); }

Size Button::getVirtualRendererSize() const
{
    if (_normalLoaded) return shownSize(_normalRenderer);
    if (_titleRenderer) return _titleRenderer->getContentSize();
    return Size::ZERO;
}

// Makes the same choice as the press state handlers, but from the stored state. Not being bright
// takes precedence over the highlight.
Node* Button::getVirtualRenderer()
{
    if (!_bright) return _disabledLoaded ? _disabledRenderer : _normalRenderer;
    if (_brightStyle == BrightStyle::HIGHLIGHT && _pressedLoaded) return _pressedRenderer;
    return _normalRenderer;
}

void Button::onSizeChanged() { adaptRenderers(); }

// Each picture is centred and, when the size is not its own, stretched to it.
void Button::adaptRenderers()
{
    // A size change can arrive before init has made the sprites.
    if (!_normalRenderer) return;
    const Vec2 centre(_contentSize.width / 2.0f, _contentSize.height / 2.0f);
    for (Sprite* sprite : {_normalRenderer, _pressedRenderer, _disabledRenderer}) {
        sprite->setPosition(centre);
        const Size natural = shownSize(sprite);
        // An empty sprite has no natural size, and this test keeps the division below from
        // dividing by zero.
        if (_ignoreSize || natural.width <= 0.0f || natural.height <= 0.0f) {
            sprite->setScale(1.0f);
        } else {
            // A content size of 200 by 50 over a 100 by 50 picture gives scales 2 and 1. The
            // natural size does not include the scale, so repeated calls do not compound it.
            sprite->setScale(_contentSize.width / natural.width, _contentSize.height / natural.height);
        }
    }
    // The title is only moved, never scaled, so stretching the button does not distort its text.
    if (_titleRenderer) _titleRenderer->setPosition(centre);
}

// --- title -----------------------------------------------------------------------------

void Button::createTitleRenderer()
{
    if (_titleRenderer) return;
    // Uses the stored font name and size, which is why the font setters store their value before
    // they call this method.
    _titleRenderer = Label::createWithTTF("", _titleFontName, _titleFontSize);
    if (!_titleRenderer) return;
    _titleRenderer->setAnchorPoint(Vec2(0.5f, 0.5f));
    _titleRenderer->setTextColor(Color4B(_titleColor, 255));
    addProtectedChild(_titleRenderer, TITLE_Z);
    adaptRenderers();
}

void Button::setTitleText(const std::string& text)
{
    createTitleRenderer();
    if (!_titleRenderer) return;
    _titleRenderer->setString(text);
    // Without a normal picture the button takes the size of its text; with one, longer text leaves
    // the size alone.
    if (!_normalLoaded) updateContentSizeWithTextureSize(getVirtualRendererSize());
}

std::string Button::getTitleText() const { return _titleRenderer ? _titleRenderer->getString() : std::string(); }

void Button::setTitleColor(const Color3B& color)
{
    // Stored first, so that a label made by the next call starts in this colour and the getter
    // answers even when no label could be made.
    _titleColor = color;
    createTitleRenderer();
    if (_titleRenderer) _titleRenderer->setTextColor(Color4B(color, 255));
}

Color3B Button::getTitleColor() const { return _titleColor; }

void Button::setTitleFontSize(float size)
{
    // Written as a negation so that a value that is not a number is refused along with zero and
    // negative sizes.
    if (!(size > 0.0f)) return;
    _titleFontSize = size;
    createTitleRenderer();
    if (_titleRenderer) _titleRenderer->setSystemFontSize(size);
}

void Button::setTitleFontName(const std::string& fontName)
{
    _titleFontName = fontName;
    createTitleRenderer();
    if (!_titleRenderer) return;
    // Changing a copy of the current configuration keeps its other settings.
    TTFConfig config = _titleRenderer->getTTFConfig();
    config.fontFilePath = fontName;
    _titleRenderer->setTTFConfig(config);
}

} // namespace ui
} // namespace cocos2d
