#pragma once
// What a node that draws a texture offers.

#include "renderer/blendprotocol.h"

namespace cocos2d {

class Texture2D;

class TextureProtocol : public BlendProtocol {
public:
    virtual Texture2D* getTexture() const = 0;
    virtual void setTexture(Texture2D* texture) = 0;
};

} // namespace cocos2d
