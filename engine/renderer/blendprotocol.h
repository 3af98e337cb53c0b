#pragma once
// What a node that draws with a blend function offers.

#include "base/types.h"

namespace cocos2d {

class BlendProtocol {
public:
    virtual ~BlendProtocol() = default;
    virtual void setBlendFunc(const BlendFunc& blendFunc) = 0;
    virtual const BlendFunc& getBlendFunc() const = 0;
};

} // namespace cocos2d
