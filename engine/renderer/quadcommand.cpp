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
    _quadCount = quads ? quadCount : 0;
    _modelView = &modelView;
    _owner = owner;
}

} // namespace cocos2d
