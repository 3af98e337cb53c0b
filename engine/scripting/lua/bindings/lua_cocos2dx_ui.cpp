// The ccui module: ccui.Widget, ccui.Button, ccui.Text, ccui.ImageView and
// ccui.LoadingBar with their constants, registered only when _G is a table.
// A widget's touch and click listeners are script handlers kept for the
// widget (released with it, or when another one is set).

#include "scripting/lua/bindings/luabindinghelpers.h"
#include "scripting/lua/bindings/luaenginebindings.h"
#include "ui/button.h"
#include "ui/imageview.h"
#include "ui/loadingbar.h"
#include "ui/text.h"
#include "ui/widget.h"

namespace cocos2d {

namespace {

using ui::Button;
using ui::ImageView;
using ui::LoadingBar;
using ui::Text;
using ui::Widget;
using HandlerType = ScriptHandlerMgr::HandlerType;

const char* const kPrefix = "lua_cocos2dx_ui_";
// The click listener has no handler type of its own in this family.
constexpr HandlerType kClickHandler = HandlerType::EVENT_LISTENER;

Widget::TextureResType toResType(int value)
{
    return value == 1 ? Widget::TextureResType::PLIST : Widget::TextureResType::LOCAL;
}

TextHAlignment toHAlignment(int value)
{
    return value == 1 ? TextHAlignment::CENTER : value == 2 ? TextHAlignment::RIGHT : TextHAlignment::LEFT;
}

TextVAlignment toVAlignment(int value)
{
    return value == 1 ? TextVAlignment::CENTER : value == 2 ? TextVAlignment::BOTTOM : TextVAlignment::TOP;
}

void addTouchEventListener(Widget* self, LuaFunction fn)
{
    auto ref = luabind::ownObjectHandler(self, fn, HandlerType::WIDGET_TOUCH);
    self->addTouchEventListener([ref](Ref* sender, Widget::TouchEventType type) {
        luabind::callHandler(ref, [sender, type](lua_State* L) {
            pushNativeObject(L, "ccui.Widget", sender);
            lua_pushinteger(L, static_cast<int>(type));
            return 2;
        });
    });
}

void addClickEventListener(Widget* self, LuaFunction fn)
{
    auto ref = luabind::ownObjectHandler(self, fn, kClickHandler);
    self->addClickEventListener([ref](Ref* sender) {
        luabind::callHandler(ref, [sender](lua_State* L) {
            pushNativeObject(L, "ccui.Widget", sender);
            return 1;
        });
    });
}

void registerWidget(lua_State* L)
{
    LuaClass<Widget>(L, "Widget", "ccui.Widget", "cc.Node", kPrefix)
        .function("create", []() { return Widget::create(); })
        .method("setEnabled", [](Widget* self, bool enabled) { self->setEnabled(enabled); })
        .method("isEnabled", &Widget::isEnabled)
        .method("setBright", &Widget::setBright)
        .method("isBright", &Widget::isBright)
        .method("setHighlighted", &Widget::setHighlighted)
        .method("isHighlighted", &Widget::isHighlighted)
        .method("setTouchEnabled", [](Widget* self, bool enabled) { self->setTouchEnabled(enabled); })
        .method("isTouchEnabled", &Widget::isTouchEnabled)
        .method("setSwallowTouches", &Widget::setSwallowTouches)
        .method("isSwallowTouches", &Widget::isSwallowTouches)
        .method("addTouchEventListener", addTouchEventListener)
        .method("addClickEventListener", addClickEventListener)
        .method("hitTest", [](Widget* self, const Vec2& point) { return self->hitTest(point); })
        .method("ignoreContentAdaptWithSize", [](Widget* self, bool ignore) { self->ignoreContentAdaptWithSize(ignore); })
        .method("isIgnoreContentAdaptWithSize", &Widget::isIgnoreContentAdaptWithSize)
        .method("getVirtualRendererSize", [](Widget* self) { return self->getVirtualRendererSize(); })
        .method("getVirtualRenderer", [](Widget* self) { return self->getVirtualRenderer(); });
}

void registerButton(lua_State* L)
{
    LuaClass<Button>(L, "Button", "ccui.Button", "ccui.Widget", kPrefix)
        .function("create",
                  [](const std::string& normal, const std::string& pressed, const std::string& disabled, int type) {
                      Button* button = Button::create();
                      if (!button) return button;
                      if (!normal.empty()) button->loadTextureNormal(normal, toResType(type));
                      if (!pressed.empty()) button->loadTexturePressed(pressed, toResType(type));
                      if (!disabled.empty()) button->loadTextureDisabled(disabled, toResType(type));
                      return button;
                  },
                  LuaDefaults("", "", "", 0))
        .method("loadTextureNormal", [](Button* self, const std::string& f, int t) { self->loadTextureNormal(f, toResType(t)); },
                LuaDefaults(0))
        .method("loadTexturePressed",
                [](Button* self, const std::string& f, int t) { self->loadTexturePressed(f, toResType(t)); }, LuaDefaults(0))
        .method("loadTextureDisabled",
                [](Button* self, const std::string& f, int t) { self->loadTextureDisabled(f, toResType(t)); },
                LuaDefaults(0))
        .method("setTitleText", &Button::setTitleText)
        .method("getTitleText", &Button::getTitleText)
        .method("setTitleColor", &Button::setTitleColor)
        .method("setTitleFontSize", &Button::setTitleFontSize)
        .method("getTitleFontSize", &Button::getTitleFontSize)
        .method("setTitleFontName", &Button::setTitleFontName)
        .method("getTitleFontName", &Button::getTitleFontName)
        .method("getTitleRenderer", &Button::getTitleRenderer);
}

void registerText(lua_State* L)
{
    LuaClass<Text>(L, "Text", "ccui.Text", "ccui.Widget", kPrefix)
        .function("create", LuaOverload(LuaCandidate([]() { return Text::create(); }),
                                        LuaCandidate([](const std::string& text, const std::string& font, float size) {
                                            return Text::create(text, font, size);
                                        })))
        .method("setString", &Text::setString)
        .method("getString", [](Text* self) { return self->getString(); })
        .method("getStringLength", &Text::getStringLength)
        .method("setFontSize", &Text::setFontSize)
        .method("getFontSize", &Text::getFontSize)
        .method("setFontName", &Text::setFontName)
        .method("getFontName", [](Text* self) { return self->getFontName(); })
        .method("setTextColor", &Text::setTextColor)
        .method("enableOutline", &Text::enableOutline, LuaDefaults(1))
        .method("disableEffect", &Text::disableEffect)
        .method("setTextAreaSize", &Text::setTextAreaSize)
        .method("getTextAreaSize", [](Text* self) { return self->getTextAreaSize(); })
        .method("setTextHorizontalAlignment", [](Text* self, int h) { self->setTextHorizontalAlignment(toHAlignment(h)); })
        .method("getTextHorizontalAlignment",
                [](Text* self) { return static_cast<int>(self->getTextHorizontalAlignment()); })
        .method("setTextVerticalAlignment", [](Text* self, int v) { self->setTextVerticalAlignment(toVAlignment(v)); })
        .method("getTextVerticalAlignment", [](Text* self) { return static_cast<int>(self->getTextVerticalAlignment()); });
}

void registerImageView(lua_State* L)
{
    LuaClass<ImageView>(L, "ImageView", "ccui.ImageView", "ccui.Widget", kPrefix)
        .function("create",
                  [](const std::string& file, int type) {
                      return file.empty() ? ImageView::create() : ImageView::create(file, toResType(type));
                  },
                  LuaDefaults("", 0))
        .method("loadTexture", [](ImageView* self, const std::string& f, int t) { self->loadTexture(f, toResType(t)); },
                LuaDefaults(0))
        .method("setTextureRect", &ImageView::setTextureRect)
        .method("getTextureFile", [](ImageView* self) { return self->getTextureFile(); });
}

void registerLoadingBar(lua_State* L)
{
    LuaClass<LoadingBar>(L, "LoadingBar", "ccui.LoadingBar", "ccui.Widget", kPrefix)
        .function("create",
                  LuaOverload(LuaCandidate([]() { return LoadingBar::create(); }),
                              LuaCandidate([](const std::string& texture, float percent) {
                                  return LoadingBar::create(texture, percent);
                              },
                                           LuaDefaults(0.0f)),
                              LuaCandidate([](const std::string& texture, int type, float percent) {
                                  return LoadingBar::create(texture, toResType(type), percent);
                              })))
        .method("setDirection",
                [](LoadingBar* self, int d) {
                    self->setDirection(d == 1 ? LoadingBar::Direction::RIGHT : LoadingBar::Direction::LEFT);
                })
        .method("getDirection", [](LoadingBar* self) { return static_cast<int>(self->getDirection()); })
        .method("loadTexture", [](LoadingBar* self, const std::string& f, int t) { self->loadTexture(f, toResType(t)); },
                LuaDefaults(0))
        .method("setPercent", &LoadingBar::setPercent)
        .method("getPercent", &LoadingBar::getPercent);
}

void setConstants(lua_State* L, const char* table, std::initializer_list<std::pair<const char*, int>> values)
{
    lua_getfield(L, -1, table);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, table);
    }
    for (const auto& value : values) {
        lua_pushinteger(L, value.second);
        lua_setfield(L, -2, value.first);
    }
    lua_pop(L, 1);
}

} // namespace

int register_ui_module(lua_State* L)
{
    if (!L) return 0;
    int top = lua_gettop(L);
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1)) {
        {
            LuaModule ccui(L, "ccui");
            registerWidget(L);
            registerButton(L);
            registerText(L);
            registerImageView(L);
            registerLoadingBar(L);
        }
        lua_getfield(L, -1, "ccui");
        if (lua_istable(L, -1)) {
            setConstants(L, "TouchEventType", {{"began", 0}, {"moved", 1}, {"ended", 2}, {"canceled", 3}});
            setConstants(L, "TextureResType", {{"localType", 0}, {"plistType", 1}});
            setConstants(L, "BrightStyle", {{"none", -1}, {"normal", 0}, {"highlight", 1}});
            setConstants(L, "LoadingBarDirection", {{"LEFT", 0}, {"RIGHT", 1}});
        }
    }
    lua_settop(L, top);
    return 1;
}

} // namespace cocos2d
