#pragma once
// A layer filled with one colour: a plain background. It draws one
// untextured quad over its content size in its displayed colour and opacity.

#include "2d/layer.h"
#include "base/types.h"
#include "renderer/blendprotocol.h"
#include "renderer/quadcommand.h"
#include "renderer/vertexformat.h"

namespace cocos2d {

class LayerColor : public Layer, public BlendProtocol {
public:
    // Transparent black over the whole window.
    static LayerColor* create();
    // The colour over the whole window.
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);

    bool init() override;
    virtual bool initWithColor(const Color4B& color);
    virtual bool initWithColor(const Color4B& color, float width, float height);

    void changeWidth(float width);
    void changeHeight(float height);
    void changeWidthAndHeight(float width, float height);

    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    std::string getDescription() const override;

protected:
    LayerColor();
    ~LayerColor() override;

private:
    // Vertex colours are straight (not premultiplied) alpha.
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    V3F_C4B_T2F_Quad _quad;
    QuadCommand _command;
};

} // namespace cocos2d
