/*
 * Fills a command with either quads or rectangles, keeping pointers to the caller's data.
 */
#include "renderer/quadcommand.h"

namespace cocos2d {

void QuadCommand::init(float globalZOrder, Texture2D* texture, GLProgram* program, const BlendFunc& blendFunc,
                       const V3F_C4B_T2F_Quad* quads, ssize_t quadCount, const Mat4& modelView, Node* owner)
{
    _globalZOrder = globalZOrder;
    _texture = texture;
    _program = program;
    _blendFunc = blendFunc;
    _quads = quads;
    // Clears what an earlier initRects left, since commands are reused.
    _rects = nullptr;
    _quadCount = quads ? quadCount : 0;
    _modelView = &modelView;
    _owner = owner;
}

void QuadCommand::initRects(float globalZOrder, Texture2D* texture, GLProgram* program, const BlendFunc& blendFunc,
                            const TexRect* rects, ssize_t rectCount, const Color4B& color, const Mat4& modelView,
                            Node* owner)
{
    // Must come first: init resets the rectangle pointer and the count, which are set afterwards.
    // Null rectangles leave a count of 0, which addCommand skips.
    init(globalZOrder, texture, program, blendFunc, nullptr, 0, modelView, owner);
    _rects = rects;
    _rectColor = color;
    _quadCount = rects ? rectCount : 0;
}

} // namespace cocos2d
