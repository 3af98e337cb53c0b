#pragma once
// One piece of drawing handed to the renderer: textured quads (or plain
// coloured ones when the texture is null) in the node's own space, with the
// program and blend function they are drawn with. The renderer writes the
// quads, transformed, into the frame's vertices when the command is added,
// so a command may be a member of its node and reused every frame.

#include <sys/types.h>

#include "base/types.h"
#include "math/mat4.h"
#include "renderer/vertexformat.h"

namespace cocos2d {

class GLProgram;
class Node;
class Texture2D;

class QuadCommand {
public:
    QuadCommand() = default;

    // `quads` and `modelView` are not copied: they must stay valid until
    // Renderer::addCommand returns (a node passes its own quads and
    // transform). `owner` (optional) is the node that drew, kept in the
    // headless records.
    void init(float globalZOrder, Texture2D* texture, GLProgram* program, const BlendFunc& blendFunc,
              const V3F_C4B_T2F_Quad* quads, ssize_t quadCount, const Mat4& modelView, Node* owner = nullptr);

    float getGlobalZOrder() const { return _globalZOrder; }
    Texture2D* getTexture() const { return _texture; }
    GLProgram* getGLProgram() const { return _program; }
    const BlendFunc& getBlendType() const { return _blendFunc; }
    const V3F_C4B_T2F_Quad* getQuads() const { return _quads; }
    ssize_t getQuadCount() const { return _quadCount; }
    const Mat4& getModelView() const { return _modelView ? *_modelView : Mat4::IDENTITY; }
    Node* getOwner() const { return _owner; }

private:
    float _globalZOrder = 0.0f;
    Texture2D* _texture = nullptr;
    GLProgram* _program = nullptr;
    BlendFunc _blendFunc;
    const V3F_C4B_T2F_Quad* _quads = nullptr;
    ssize_t _quadCount = 0;
    const Mat4* _modelView = nullptr;
    Node* _owner = nullptr;
};

} // namespace cocos2d
