#pragma once
// A touchable picture with an optional title. It shows its normal picture,
// the pressed one while highlighted and the disabled one while not bright
// (each falls back to the normal picture when not loaded). Its content size
// is the normal picture's, unless ignoreContentAdaptWithSize(false) lets a
// set size stretch the pictures. The title is a Label centred on the button,
// made when a title property is first set.

#include <string>

#include "base/types.h"
#include "ui/widget.h"

namespace cocos2d {

class Label;
class Sprite;

namespace ui {

class Button : public Widget {
public:
    static Button* create();
    // Pictures that cannot be loaded are logged and left out.
    static Button* create(const std::string& normalImage, const std::string& selectedImage = "",
                          const std::string& disableImage = "", TextureResType texType = TextureResType::LOCAL);

    bool init() override;
    virtual bool init(const std::string& normalImage, const std::string& selectedImage,
                      const std::string& disableImage, TextureResType texType);

    void loadTextures(const std::string& normal, const std::string& selected, const std::string& disabled,
                      TextureResType texType = TextureResType::LOCAL);
    void loadTextureNormal(const std::string& normal, TextureResType texType = TextureResType::LOCAL);
    void loadTexturePressed(const std::string& selected, TextureResType texType = TextureResType::LOCAL);
    void loadTextureDisabled(const std::string& disabled, TextureResType texType = TextureResType::LOCAL);

    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    // The title's text colour.
    void setTitleColor(const Color3B& color);
    Color3B getTitleColor() const;
    void setTitleFontSize(float size);
    float getTitleFontSize() const { return _titleFontSize; }
    // A font file; a missing one takes the fallback font.
    void setTitleFontName(const std::string& fontName);
    std::string getTitleFontName() const { return _titleFontName; }
    // The title label; null until a title property was set.
    Label* getTitleRenderer() const { return _titleRenderer; }

    Size getVirtualRendererSize() const override;
    Node* getVirtualRenderer() override;
    std::string getDescription() const override;

    static const int DEFAULT_TITLE_FONT_SIZE = 14;

protected:
    Button();
    ~Button() override;

    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void onSizeChanged() override;

private:
    void createTitleRenderer();
    // Shows one picture and hides the others.
    void show(Sprite* renderer);
    void adaptRenderers();

    // Protected children (retained there, and out of reach of removeChild,
    // so no script can take them away).
    Sprite* _normalRenderer = nullptr;
    Sprite* _pressedRenderer = nullptr;
    Sprite* _disabledRenderer = nullptr;
    Label* _titleRenderer = nullptr;
    bool _normalLoaded = false;
    bool _pressedLoaded = false;
    bool _disabledLoaded = false;
    std::string _titleFontName;
    float _titleFontSize = static_cast<float>(DEFAULT_TITLE_FONT_SIZE);
    Color3B _titleColor = Color3B(255, 255, 255);
};

} // namespace ui
} // namespace cocos2d
