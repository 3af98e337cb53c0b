/*
 * Wraps one sprite whose picture gives the widget its natural size. Loading a picture or choosing
 * a rectangle changes the sprite, records its new size and offers that to
 * updateContentSizeWithTextureSize; onSizeChanged centres the sprite and scales it against the
 * recorded size. The sprite is made in init, which must succeed before either is used.
 */
#include "ui/imageview.h"

#include <new>

#include "2d/sprite.h"

namespace cocos2d {
namespace ui {

ImageView::ImageView() = default;
ImageView::~ImageView() = default;

ImageView* ImageView::create()
{
    auto* view = new (std::nothrow) ImageView();
    if (view && view->init()) {
        view->autorelease();
        return view;
    }
    // Reached with a null or half-built view; deleting null does nothing.
    delete view;
    return nullptr;
}

ImageView* ImageView::create(const std::string& imageFileName, TextureResType texType)
{
    auto* view = new (std::nothrow) ImageView();
    if (view && view->init(imageFileName, texType)) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

bool ImageView::init()
{
    if (!Widget::init()) return false;
    _imageRenderer = Sprite::create();
    if (!_imageRenderer) return false;
    addProtectedChild(_imageRenderer, -1);
    return true;
}

bool ImageView::init(const std::string& imageFileName, TextureResType texType)
{
    if (!init()) return false;
    loadTexture(imageFileName, texType);
    return true;
}

std::string ImageView::getDescription() const { return "<ImageView | Tag = " + std::to_string(_tag) + ">"; }

void ImageView::loadTexture(const std::string& fileName, TextureResType texType)
{
    // Returning before any field is written keeps the file name and the recorded size in step with
    // the picture still shown.
    if (fileName.empty() || !loadSpriteTexture(_imageRenderer, fileName, texType, "ImageView::loadTexture")) return;
    _textureFile = fileName;
    _imageTextureSize = _imageRenderer->getContentSize();
    updateContentSizeWithTextureSize(_imageTextureSize);
}

void ImageView::setTextureRect(const Rect& rect)
{
    _imageRenderer->setTextureRect(rect);
    // The sprite now has the rectangle's size, so a 32 by 16 cut from a 64 by 64 picture makes 32
    // by 16 the natural size.
    _imageTextureSize = _imageRenderer->getContentSize();
    updateContentSizeWithTextureSize(_imageTextureSize);
}

Size ImageView::getVirtualRendererSize() const { return _imageTextureSize; }

Node* ImageView::getVirtualRenderer() { return _imageRenderer; }

void ImageView::onSizeChanged()
{
    if (!_imageRenderer) return;
    _imageRenderer->setPosition(_contentSize.width / 2.0f, _contentSize.height / 2.0f);
    // The recorded size is zero until a picture is loaded, and must not become a divisor.
    // Otherwise a 50 by 50 picture in a 100 by 50 widget gets scales 2 and 1.
    if (_ignoreSize || _imageTextureSize.width <= 0.0f || _imageTextureSize.height <= 0.0f) {
        _imageRenderer->setScale(1.0f);
    } else {
        _imageRenderer->setScale(_contentSize.width / _imageTextureSize.width,
                                 _contentSize.height / _imageTextureSize.height);
    }
}

} // namespace ui
} // namespace cocos2d
