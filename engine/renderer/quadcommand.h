#pragma once
// One piece of drawing handed to the renderer: textured quads (or plain
// coloured ones when the texture is null) in the node's own space, with the
// program and blend function they are drawn with. The renderer writes the
// quads, transformed, into the frame's vertices when the command is added,
// so a command may be a member of its node and reused every frame. Text
// hands axis-aligned rectangles of one colour instead (initRects): a third
// of the bytes of full quads, which matters when thousands of names are
// read every frame.

#include <sys/types.h>

#include "base/types.h"
#include "math/mat4.h"
#include "renderer/vertexformat.h"

namespace cocos2d {

class GLProgram;
class Node;
class Texture2D;

// An axis-aligned rectangle in the node's space (z 0) and the part of the
// texture it shows: u0, v0 at its top left corner, u1, v1 at its bottom right.
struct TexRect {
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float u0 = 0.0f;
    float v0 = 0.0f;
    float u1 = 0.0f;
    float v1 = 0.0f;
};

class QuadCommand {
public:
    QuadCommand() = default;

    // `quads` and `modelView` are not copied: they must stay valid until
    // Renderer::addCommand returns (a node passes its own quads and
    // transform). `owner` (optional) is the node that drew, kept in the
    // headless records.
    void init(float globalZOrder, Texture2D* texture, GLProgram* program, const BlendFunc& blendFunc,
              const V3F_C4B_T2F_Quad* quads, ssize_t quadCount, const Mat4& modelView, Node* owner = nullptr);
    // The same with rectangles, every corner in `color`; `rects` is not
    // copied either.
    void initRects(float globalZOrder, Texture2D* texture, GLProgram* program, const BlendFunc& blendFunc,
                   const TexRect* rects, ssize_t rectCount, const Color4B& color, const Mat4& modelView,
                   Node* owner = nullptr);

    float getGlobalZOrder() const { return _globalZOrder; }
    Texture2D* getTexture() const { return _texture; }
    GLProgram* getGLProgram() const { return _program; }
    const BlendFunc& getBlendType() const { return _blendFunc; }
    // Null for a command of rectangles.
    const V3F_C4B_T2F_Quad* getQuads() const { return _quads; }
    const TexRect* getRects() const { return _rects; }
    const Color4B& getRectColor() const { return _rectColor; }
    // The quads, or the rectangles, the command draws.
    ssize_t getQuadCount() const { return _quadCount; }
    const Mat4& getModelView() const { return _modelView ? *_modelView : Mat4::IDENTITY; }
    Node* getOwner() const { return _owner; }

private:
    float _globalZOrder = 0.0f;
    Texture2D* _texture = nullptr;
    GLProgram* _program = nullptr;
    BlendFunc _blendFunc;
    const V3F_C4B_T2F_Quad* _quads = nullptr;
    const TexRect* _rects = nullptr;
    Color4B _rectColor;
    ssize_t _quadCount = 0;
    const Mat4* _modelView = nullptr;
    Node* _owner = nullptr;
};

} // namespace cocos2d
