#pragma once
// The vertex layout of every quad the renderer draws: position, colour and
// texture coordinate, interleaved (the layout the programs' attributes read).

#include "base/types.h"
#include "math/vec3.h"

namespace cocos2d {

struct Tex2F {
    float u = 0.0f;
    float v = 0.0f;
    Tex2F() = default;
    Tex2F(float uu, float vv) : u(uu), v(vv) {}
};

struct V3F_C4B_T2F {
    Vec3 vertices;
    Color4B colors;
    Tex2F texCoords;
};

// Corners in this order: top left, bottom left, top right, bottom right.
struct V3F_C4B_T2F_Quad {
    V3F_C4B_T2F tl;
    V3F_C4B_T2F bl;
    V3F_C4B_T2F tr;
    V3F_C4B_T2F br;
};

} // namespace cocos2d
