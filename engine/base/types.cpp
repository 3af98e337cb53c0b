/*
 * Defines the colour conversions and the shared colour and blend constants.
 */
#include "base/types.h"

namespace cocos2d {

Color3B::Color3B(const Color4B& c) : r(c.r), g(c.g), b(c.b) {}
// Scales each channel by 255 and drops the fraction instead of rounding: 0.5 gives 127.5 and is
// stored as 127, and only 1.0 reaches 255.
Color4B::Color4B(const Color4F& c)
    : r(static_cast<GLubyte>(c.r * 255)), g(static_cast<GLubyte>(c.g * 255)), b(static_cast<GLubyte>(c.b * 255)),
      a(static_cast<GLubyte>(c.a * 255))
{
}

const Color3B Color3B::WHITE(255, 255, 255);
const Color3B Color3B::YELLOW(255, 255, 0);
const Color3B Color3B::GREEN(0, 255, 0);
const Color3B Color3B::BLUE(0, 0, 255);
const Color3B Color3B::RED(255, 0, 0);
const Color3B Color3B::MAGENTA(255, 0, 255);
const Color3B Color3B::BLACK(0, 0, 0);
const Color3B Color3B::ORANGE(255, 127, 0);
const Color3B Color3B::GRAY(166, 166, 166);

const Color4B Color4B::WHITE(255, 255, 255, 255);
const Color4B Color4B::YELLOW(255, 255, 0, 255);
const Color4B Color4B::GREEN(0, 255, 0, 255);
const Color4B Color4B::BLUE(0, 0, 255, 255);
const Color4B Color4B::RED(255, 0, 0, 255);
const Color4B Color4B::MAGENTA(255, 0, 255, 255);
const Color4B Color4B::BLACK(0, 0, 0, 255);
const Color4B Color4B::ORANGE(255, 127, 0, 255);
const Color4B Color4B::GRAY(166, 166, 166, 255);

const Color4F Color4F::WHITE(1, 1, 1, 1);
const Color4F Color4F::BLACK(0, 0, 0, 1);

// The source factor comes first, then the destination factor; one and zero replace the destination
// outright.
const BlendFunc BlendFunc::DISABLE = {blend::ONE, blend::ZERO};
// The source colour already contains its alpha, so multiplying by it again would darken
// translucent edges.
const BlendFunc BlendFunc::ALPHA_PREMULTIPLIED = {blend::ONE, blend::ONE_MINUS_SRC_ALPHA};
const BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED = {blend::SRC_ALPHA, blend::ONE_MINUS_SRC_ALPHA};
// The destination is kept whole, so overlapping draws only brighten.
const BlendFunc BlendFunc::ADDITIVE = {blend::SRC_ALPHA, blend::ONE};

} // namespace cocos2d
