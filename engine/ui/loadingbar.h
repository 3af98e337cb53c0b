#pragma once
// A progress bar: the part of its picture that the percentage covers, from
// the left edge (LEFT) or from the right edge (RIGHT). The percentage is
// kept within 0 to 100. The content size is the whole picture's.

#include <string>

#include "math/rect.h"
#include "ui/widget.h"

namespace cocos2d {

class Sprite;

namespace ui {

class LoadingBar : public Widget {
public:
    enum class Direction {
        LEFT,
        RIGHT
    };

    static LoadingBar* create();
    // A picture that cannot be loaded leaves an empty bar (logged).
    static LoadingBar* create(const std::string& textureName, float percentage = 0.0f);
    static LoadingBar* create(const std::string& textureName, TextureResType texType, float percentage = 0.0f);

    bool init() override;

    void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }
    void loadTexture(const std::string& texture, TextureResType texType = TextureResType::LOCAL);
    // Clamped to [0, 100]; a value that is not a number counts as 0.
    void setPercent(float percent);
    float getPercent() const { return _percent; }

    Size getVirtualRendererSize() const override;
    Node* getVirtualRenderer() override;
    std::string getDescription() const override;

protected:
    LoadingBar();
    ~LoadingBar() override;
    void onSizeChanged() override;

private:
    // Cuts the picture to the percentage and places it at its edge.
    void updateBar();

    // A protected child (retained there, and out of reach of removeChild,
    // so no script can take it away).
    Sprite* _barRenderer = nullptr;
    Direction _direction = Direction::LEFT;
    float _percent = 100.0f;
    bool _barLoaded = false;
    // The whole picture on its texture, and whether it is stored turned.
    Rect _barTextureRect;
    bool _barRotated = false;
};

} // namespace ui
} // namespace cocos2d
