/*
 * Fills a rectangle with one colour. Each create() ends in the three-argument initWithColor(),
 * which sets the program, colour, opacity and size. From then on the node's own colour, opacity
 * and content size hold the state, and draw() rebuilds the quad from them, so a setter only has to
 * change the node.
 */
#include "2d/layercolor.h"

#include <new>

#include "base/director.h"
#include "renderer/glprogram.h"
#include "renderer/glprogramcache.h"
#include "renderer/renderer.h"

namespace cocos2d {

LayerColor::LayerColor() = default;
LayerColor::~LayerColor() = default;

LayerColor* LayerColor::create()
{
    auto* layer = new (std::nothrow) LayerColor();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerColor* LayerColor::create(const Color4B& color)
{
    auto* layer = new (std::nothrow) LayerColor();
    if (layer && layer->initWithColor(color)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height)
{
    auto* layer = new (std::nothrow) LayerColor();
    if (layer && layer->initWithColor(color, width, height)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool LayerColor::init() { return initWithColor(Color4B(0, 0, 0, 0)); }

bool LayerColor::initWithColor(const Color4B& color)
{
    const Size& winSize = Director::getInstance()->getWinSize();
    return initWithColor(color, winSize.width, winSize.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height)
{
    // Must stay qualified: a plain init() would dispatch to LayerColor::init(), which calls
    // initWithColor() again and would recurse without end.
    if (!Layer::init()) return false;
    setGLProgram(GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP));
    // The colour is split over two node properties: (255, 0, 0, 128) becomes red with opacity 128.
    Node::setColor(Color3B(color.r, color.g, color.b));
    Node::setOpacity(color.a);
    // Comes after Layer::init(), which would otherwise overwrite this size with the window's.
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::changeWidth(float width) { setContentSize(Size(width, _contentSize.height)); }
void LayerColor::changeHeight(float height) { setContentSize(Size(_contentSize.width, height)); }
void LayerColor::changeWidthAndHeight(float width, float height) { setContentSize(Size(width, height)); }

void LayerColor::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    (void)flags;
    // A zero or negative side, as after changeWidth(0), queues no command.
    if (!renderer || _contentSize.width <= 0.0f || _contentSize.height <= 0.0f) return;
    const float w = _contentSize.width;
    const float h = _contentSize.height;
    // Corners are in the node's own space: a 200 x 100 layer has its top right at (200, 100), and
    // the transform travels with the command.
    _quad.tl.vertices = Vec3(0.0f, h, 0.0f);
    _quad.bl.vertices = Vec3(0.0f, 0.0f, 0.0f);
    _quad.tr.vertices = Vec3(w, h, 0.0f);
    _quad.br.vertices = Vec3(w, 0.0f, 0.0f);
    const Color4B color(_displayedColor, _displayedOpacity);
    _quad.tl.colors = _quad.bl.colors = _quad.tr.colors = _quad.br.colors = color;
    // The command receives pointers to _quad and this node, so both are kept as members rather
    // than locals.
    _command.init(_globalZOrder, nullptr, getGLProgram(), _blendFunc, &_quad, 1, transform, this);
    renderer->addCommand(&_command);
}

std::string LayerColor::getDescription() const
{
    return "<LayerColor | Tag = " + std::to_string(_tag) + ">";
}

} // namespace cocos2d
