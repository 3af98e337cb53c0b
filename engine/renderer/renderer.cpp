#include "renderer/renderer.h"

namespace cocos2d {

void Renderer::clear() {}

void Renderer::render()
{
    ++_renderCount;
}

} // namespace cocos2d
