#pragma once
// A picture as a widget. Its content size is the picture's, unless
// ignoreContentAdaptWithSize(false) lets a set size stretch the picture.

#include <string>

#include "ui/widget.h"

namespace cocos2d {

class Sprite;

namespace ui {

class ImageView : public Widget {
public:
    static ImageView* create();
    // A picture that cannot be loaded leaves an empty image view (logged).
    static ImageView* create(const std::string& imageFileName, TextureResType texType = TextureResType::LOCAL);

    bool init() override;
    virtual bool init(const std::string& imageFileName, TextureResType texType);

    // A picture that cannot be loaded leaves the old one (logged).
    void loadTexture(const std::string& fileName, TextureResType texType = TextureResType::LOCAL);
    // Shows a rectangle of the picture.
    void setTextureRect(const Rect& rect);
    const std::string& getTextureFile() const { return _textureFile; }

    Size getVirtualRendererSize() const override;
    Node* getVirtualRenderer() override;
    std::string getDescription() const override;

protected:
    ImageView();
    ~ImageView() override;
    void onSizeChanged() override;

private:
    // A protected child (retained there, and out of reach of removeChild,
    // so no script can take it away).
    Sprite* _imageRenderer = nullptr;
    Size _imageTextureSize;
    std::string _textureFile;
};

} // namespace ui
} // namespace cocos2d
