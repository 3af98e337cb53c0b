// The drawing classes and the ccui widgets through Lua.

#include <cstdint>

#include "surfacefixture.h"

using namespace cocos2d;

namespace {

// Exercises sprites, textures, frame animation, labels, colour layers and ccui widgets as a script
// uses them. SetUp() puts a layer into the running scene and keeps it in the Lua global `layer`,
// to which the tests add the nodes that have to be drawn or touched. Results are read back as
// strings through eval(). Animation steps, drawing and the release of removed nodes need frames to
// pass, while tap() sends its touches to the view directly.
class DrawingSurfaceTest : public SurfaceFixture {
protected:
    void SetUp() override
    {
        // The fixture goes first, because the lines below use its Lua state and its running scene.
        SurfaceFixture::SetUp();
        FileUtils::getInstance()->addSearchPath(QUENMAR_TEST_DATA);
        run("layer = cc.Layer:create(); cc.Director:getInstance():getRunningScene():addChild(layer)");
    }

    // The view counts y from the top and the scene from the bottom, so y is flipped: with a frame
    // height of 320, a tap at y 100 is sent as 220. Begin and end carry the same id, which makes
    // them one touch.
    void tap(float x, float y)
    {
        intptr_t ids[] = {3};
        float xs[] = {x};
        float ys[] = {view->getFrameSize().height - y};
        view->handleTouchesBegin(1, ids, xs, ys);
        view->handleTouchesEnd(1, ids, xs, ys);
    }
};

TEST_F(DrawingSurfaceTest, SpritesTexturesAndFrames)
{
    run("s = cc.Sprite:create('small.png'); layer:addChild(s)");
    EXPECT_EQ("cc.Sprite", eval("tolua.type(s)"));
    EXPECT_EQ("8", eval("s:getContentSize().width"));
    EXPECT_EQ("8", eval("s:getTexture():getPixelsWide()"));
    // The cache key is the name exactly as the script passed it, and the lookup has to give the
    // same texture object the sprite uses, not an equal copy.
    EXPECT_EQ("true", eval("cc.Director:getInstance():getTextureCache():getTextureForKey('small.png') == s:getTexture()"));
    EXPECT_EQ("nil", eval("cc.Sprite:create('missing.png')"));
    // A rectangle cuts the sprite out of the texture, so the width is the rectangle's 4 and not
    // the image's 8.
    EXPECT_EQ("4", eval("cc.Sprite:create('small.png', cc.rect(0, 0, 4, 2)):getContentSize().width"));

    // Both frames share one texture and differ only in their rectangles. The x of 4 is what
    // identifies the second frame when it is fetched by name below.
    run("tex = s:getTexture()\n"
        "f1 = cc.SpriteFrame:createWithTexture(tex, cc.rect(0, 0, 4, 4))\n"
        "f2 = cc.SpriteFrame:createWithTexture(tex, cc.rect(4, 4, 4, 4))\n"
        "cache = cc.SpriteFrameCache:getInstance()\n"
        "cache:addSpriteFrame(f2, 'second')");
    EXPECT_EQ("true", eval("cache:getSpriteFrame('second') == f2"));
    EXPECT_EQ("4", eval("cc.Sprite:createWithSpriteFrameName('second'):getTextureRect().x"));

    run("s:runAction(cc.Animate:create(cc.Animation:createWithSpriteFrames({f1, f2}, 0.25)))");
    // A frame of zero length starts the action without moving its clock, so the first picture is
    // showing.
    frames(1, 0.0f);
    EXPECT_EQ("true", eval("s:isFrameDisplayed(f1)"));
    // Two frames of 0.25 reach the end of an animation of 2 x 0.25 = 0.5 seconds, where the second
    // picture is shown.
    frames(2, 0.25f);
    EXPECT_EQ("true", eval("s:isFrameDisplayed(f2)"));
    // One wrong element is enough to reject the whole array, even when a valid frame stands before
    // it.
    EXPECT_EQ("invalid arguments in function 'lua_cocos2dx_Animation_createWithSpriteFrames'",
              raised("cc.Animation:createWithSpriteFrames({f2, 5}, 0.1)"));

    frame();
    // The count belongs to drawing, so a frame has to be drawn just before it is read.
    EXPECT_NE("0", eval("cc.Director:getInstance():getRenderer():getDrawnQuads()"));
    // The frame cache is shared through getInstance(), so the test takes its own entry out again.
    run("cache:removeSpriteFrameByName('second')");
}

TEST_F(DrawingSurfaceTest, CachedAsyncLoadCallsBackAndReleasesItsFunction)
{
    // The plain addImage() puts the texture in the cache first, so the async call finds it there.
    // No frame is run before `got` is checked, which means the callback has already happened
    // within this chunk. The function is local to its do block, so an empty weak table shows that
    // the cache has let it go.
    run("got = nil\n"
        "tc = cc.Director:getInstance():getTextureCache()\n"
        "tc:addImage('small.png')\n"
        "weak = setmetatable({}, {__mode = 'k'})\n"
        "do local f = function(t) got = t end; weak[f] = true; tc:addImageAsync('small.png', f) end\n"
        "collectgarbage(); collectgarbage()");
    EXPECT_EQ("cc.Texture2D", eval("tolua.type(got)"));
    EXPECT_EQ("true", eval("next(weak) == nil"));
}

TEST_F(DrawingSurfaceTest, LabelsAndColourLayers)
{
    // The font file is missing, yet the label still has to be created, keep its text and have a
    // width. The chained call works because setString() returns the label.
    run("l = cc.Label:createWithTTF('Hi', 'missing-font.ttf', 20)\n"
        "layer:addChild(l)\n"
        "l:setString('Hello'):setTextColor(cc.c4b(1, 2, 3, 255))");
    EXPECT_EQ("cc.Label", eval("tolua.type(l)"));
    EXPECT_EQ("Hello", eval("l:getString()"));
    EXPECT_EQ("2", eval("l:getTextColor().g"));
    EXPECT_EQ("true", eval("l:getContentSize().width > 0"));
    run("l:setAlignment(cc.TEXT_ALIGNMENT_RIGHT, cc.VERTICAL_TEXT_ALIGNMENT_BOTTOM)");
    EXPECT_EQ("2", eval("l:getHorizontalAlignment()"));
    EXPECT_EQ("2", eval("l:getVerticalAlignment()"));

    // The four-part colour is split on reading: 10, 20, 30 come back as the colour and 128 as the
    // opacity. The last two arguments are width and height.
    run("c = cc.LayerColor:create(cc.c4b(10, 20, 30, 128), 50, 60)");
    EXPECT_EQ("cc.LayerColor", eval("tolua.type(c)"));
    EXPECT_EQ("60", eval("c:getContentSize().height"));
    EXPECT_EQ("20", eval("c:getColor().g"));
    EXPECT_EQ("128", eval("c:getOpacity()"));
}

TEST_F(DrawingSurfaceTest, WidgetsAndTheirScriptListeners)
{
    // The module registration has to come before the chunk, which uses the `ccui` table.
    ASSERT_EQ(1, lua_module_register(L));
    // With its anchor at the lower left corner, the widget covers 50 to 150 on both axes, so the
    // tap at (100, 100) hits its centre.
    run("events, clicks = {}, 0\n"
        "w = ccui.Widget:create()\n"
        "w:setContentSize(cc.size(100, 100)); w:setPosition(50, 50); w:setAnchorPoint(cc.p(0, 0))\n"
        "w:setTouchEnabled(true)\n"
        "w:addTouchEventListener(function(sender, type) events[#events + 1] = type end)\n"
        "w:addClickEventListener(function(sender) clicks = clicks + 1 end)\n"
        "layer:addChild(w)");
    frame();
    tap(100.0f, 100.0f);
    // A tap sends no move, so the listener sees 0 for began and 2 for ended without a 1 between
    // them. The same tap counts as one click.
    EXPECT_EQ("0 2", eval("table.concat(events, ' ')"));
    EXPECT_EQ("1", eval("clicks"));
    EXPECT_EQ("true", eval("events[2] == ccui.TouchEventType.ended"));

    EXPECT_EQ("ccui.Button", eval("tolua.type(ccui.Button:create())"));
    EXPECT_EQ("OK", eval("ccui.Button:create():setTitleText('OK'):getTitleText()"));
    EXPECT_EQ("hi", eval("ccui.Text:create('hi', 'Arial', 20):getString()"));
    EXPECT_EQ("50", eval("ccui.LoadingBar:create():setPercent(50):getPercent()"));
    EXPECT_EQ("8", eval("ccui.ImageView:create('small.png'):getVirtualRendererSize().width"));
    EXPECT_EQ("1", eval("ccui.TextureResType.plistType"));

    // The listeners' functions go with the widget.
    lua_getglobal(L, "w");
    // The native pointer is the key under which the handler is looked up. It is used only while
    // the widget is alive; after the removal the test works with the handler number alone.
    void* widget = tolua_tousertype(L, -1, nullptr);
    lua_pop(L, 1);
    int touchHandler = ScriptHandlerMgr::getInstance()->getObjectHandler(widget, ScriptHandlerMgr::HandlerType::WIDGET_TOUCH);
    // Zero means that no handler was found, and going on with it would make the final check say
    // nothing about a release.
    ASSERT_NE(0, touchHandler);
    run("w:removeFromParent()");
    frame();
    EXPECT_FALSE(handlerAlive(touchHandler));
}

} // namespace
