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

// Publishes the widget classes and their constant tables to Lua. The entry function at the end
// registers Widget first, then the four classes that name it as their base, and then fills the
// constants into the finished ccui table. Scripts pass plain integers for texture source,
// alignment and direction; small converters turn these into the C++ enums and map unknown numbers
// to a default. Touch and click listeners follow one pattern: the widget is made owner of the Lua
// function, and a C++ listener holding the reference calls it.
const char* const kPrefix = "lua_cocos2dx_ui_";
// The click listener has no handler type of its own in this family.
constexpr HandlerType kClickHandler = HandlerType::EVENT_LISTENER;

// Only 1 selects sprite-frame names. Any other number, such as 0, 5 or -1, falls back to a file on
// disk and raises no error. The numbers agree with the TextureResType constants set in
// register_ui_module.
Widget::TextureResType toResType(int value)
{
    return value == 1 ? Widget::TextureResType::PLIST : Widget::TextureResType::LOCAL;
}

// 1 is centre and 2 is right; 0 and every other number give left. The getter row casts the enum
// back to an integer, so this mapping has to stay in step with the enum's own values for a script
// to read back what it set.
TextHAlignment toHAlignment(int value)
{
    return value == 1 ? TextHAlignment::CENTER : value == 2 ? TextHAlignment::RIGHT : TextHAlignment::LEFT;
}

// Same scheme for the vertical axis: 1 is centre, 2 is bottom, and anything else is top. A script
// that passes 3 gets top alignment, not an error.
TextVAlignment toVAlignment(int value)
{
    return value == 1 ? TextVAlignment::CENTER : value == 2 ? TextVAlignment::BOTTOM : TextVAlignment::TOP;
}

// Files the Lua function under the widget and installs a C++ listener that forwards to it. The
// listener captures just the reference, and the sender and touch type arrive with each call.
void addTouchEventListener(Widget* self, LuaFunction fn)
{
    // WIDGET_TOUCH keeps this handler apart from the click handler, so a widget can have both.
    // Setting a second touch listener replaces only the first touch listener.
    auto ref = luabind::ownObjectHandler(self, fn, HandlerType::WIDGET_TOUCH);
    self->addTouchEventListener([ref](Ref* sender, Widget::TouchEventType type) {
        // Sender and type are pushed in the order the script receives them, handler(widget, type),
        // and the returned 2 must equal the number of pushes. The type crosses as its raw enum
        // value, which is what the TouchEventType constants 0 to 3 are compared with.
        luabind::callHandler(ref, [sender, type](lua_State* L) {
            pushNativeObject(L, "ccui.Widget", sender);
            lua_pushinteger(L, static_cast<int>(type));
            return 2;
        });
    });
}

// Works like addTouchEventListener but passes only the widget, because a click has no phases to
// tell apart.
void addClickEventListener(Widget* self, LuaFunction fn)
{
    // kClickHandler must stay different from WIDGET_TOUCH; with a shared type, setting a click
    // listener would take the place of the touch listener.
    auto ref = luabind::ownObjectHandler(self, fn, kClickHandler);
    self->addClickEventListener([ref](Ref* sender) {
        luabind::callHandler(ref, [sender](lua_State* L) {
            pushNativeObject(L, "ccui.Widget", sender);
            return 1;
        });
    });
}

// Registers the behaviour shared by all ccui classes, with cc.Node as base so that widgets also
// have position, children and actions. The listener rows go to the two functions above, not to the
// Widget methods of the same name, because those know nothing of Lua functions or their ownership.
void registerWidget(lua_State* L)
{
    LuaClass<Widget>(L, "Widget", "ccui.Widget", "cc.Node", kPrefix)
        .describe(
            "The base of the ccui widgets: touch handling, enabled and bright states, and touch and click listeners.")
        .function(
            "create", []() { return Widget::create(); }, LuaDoc("A widget."))
        .method(
            "setEnabled", [](Widget* self, bool enabled) { self->setEnabled(enabled); },
            LuaDoc("enabled", "Whether it reacts to touches."))
        .method("isEnabled", &Widget::isEnabled, LuaDoc("Whether it reacts to touches."))
        .method("setBright", &Widget::setBright, LuaDoc("bright", "Whether it shows its normal (not disabled) look."))
        .method("isBright", &Widget::isBright, LuaDoc("Whether it shows its normal look."))
        .method("setHighlighted", &Widget::setHighlighted, LuaDoc("highlighted", "Shows the pressed look."))
        .method("isHighlighted", &Widget::isHighlighted, LuaDoc("Whether it shows the pressed look."))
        .method(
            "setTouchEnabled", [](Widget* self, bool enabled) { self->setTouchEnabled(enabled); },
            LuaDoc("enabled", "Whether it hears touches."))
        .method("isTouchEnabled", &Widget::isTouchEnabled, LuaDoc("Whether it hears touches."))
        .method("setSwallowTouches", &Widget::setSwallowTouches,
                LuaDoc("swallow", "Whether its touches are kept from what lies under it."))
        .method("isSwallowTouches", &Widget::isSwallowTouches, LuaDoc("Whether it swallows its touches."))
        .method("addTouchEventListener", addTouchEventListener,
                LuaDoc("handler",
                       "Calls handler(widget, type): 0 began, 1 moved, 2 ended, 3 cancelled; replaces the last one."))
        .method("addClickEventListener", addClickEventListener,
                LuaDoc("handler", "Calls handler(widget) when a touch ends on it; replaces the last one."))
        .method(
            "hitTest", [](Widget* self, const Vec2& point) { return self->hitTest(point); },
            LuaDoc("point", "Whether the view point lies on it."))
        .method(
            "ignoreContentAdaptWithSize", [](Widget* self, bool ignore) { self->ignoreContentAdaptWithSize(ignore); },
            LuaDoc("ignore", "Whether its size follows its picture (true) or is set by hand."))
        .method("isIgnoreContentAdaptWithSize", &Widget::isIgnoreContentAdaptWithSize,
                LuaDoc("Whether its size follows its picture."))
        .method(
            "getVirtualRendererSize", [](Widget* self) { return self->getVirtualRendererSize(); },
            LuaDoc("The size of its picture."))
        .method(
            "getVirtualRenderer", [](Widget* self) { return self->getVirtualRenderer(); },
            LuaDoc("The node that draws it."));
}

// Registers the button with its pictures and title. Each texture row takes the source type as an
// optional last argument, so loadTextureNormal(path) means a file and loadTextureNormal(name, 1) a
// sprite frame.
void registerButton(lua_State* L)
{
    LuaClass<Button>(L, "Button", "ccui.Button", "ccui.Widget", kPrefix)
        .describe("A widget with normal, pressed and disabled pictures and a title.")
        .function(
            "create",
            [](const std::string& normal, const std::string& pressed, const std::string& disabled, int type) {
                Button* button = Button::create();
                // A failed creation returns the null pointer at once, before the loads below would
                // dereference it.
                if (!button) return button;
                // Each picture is loaded only when its path is not empty, so a button can be made
                // with just some of the three. One type serves all of them: with type 1, every
                // name given is looked up as a sprite frame. Mixing files and frames takes
                // separate loadTexture calls after creation.
                if (!normal.empty()) button->loadTextureNormal(normal, toResType(type));
                if (!pressed.empty()) button->loadTexturePressed(pressed, toResType(type));
                if (!disabled.empty()) button->loadTextureDisabled(disabled, toResType(type));
                return button;
            },
            LuaDefaults("", "", "", 0),
            LuaDoc("normal, pressed, disabled, texType",
                   "A button of the three image files (texType 0 files, 1 sprite-frame names)."))
        .method(
            "loadTextureNormal",
            [](Button* self, const std::string& f, int t) { self->loadTextureNormal(f, toResType(t)); }, LuaDefaults(0),
            LuaDoc("path, texType", "The normal picture."))
        .method(
            "loadTexturePressed",
            [](Button* self, const std::string& f, int t) { self->loadTexturePressed(f, toResType(t)); },
            LuaDefaults(0), LuaDoc("path, texType", "The pressed picture."))
        .method(
            "loadTextureDisabled",
            [](Button* self, const std::string& f, int t) { self->loadTextureDisabled(f, toResType(t)); },
            LuaDefaults(0), LuaDoc("path, texType", "The disabled picture."))
        .method("setTitleText", &Button::setTitleText, LuaDoc("text", "The title."))
        .method("getTitleText", &Button::getTitleText, LuaDoc("The title."))
        .method("setTitleColor", &Button::setTitleColor, LuaDoc("color", "The title's colour."))
        .method("setTitleFontSize", &Button::setTitleFontSize, LuaDoc("size", "The title's font size in points."))
        .method("getTitleFontSize", &Button::getTitleFontSize, LuaDoc("The title's font size in points."))
        .method("setTitleFontName", &Button::setTitleFontName,
                LuaDoc("font", "The title's font (a TTF file or a system font)."))
        .method("getTitleFontName", &Button::getTitleFontName, LuaDoc("The title's font."))
        .method("getTitleRenderer", &Button::getTitleRenderer, LuaDoc("The title's label; nil without a title."));
}

// Registers the text widget. Alignments go in through the converters above and come out as plain
// integers, so scripts do not handle the C++ enums. enableOutline(color) without a size draws an
// outline of 1.
void registerText(lua_State* L)
{
    LuaClass<Text>(L, "Text", "ccui.Text", "ccui.Widget", kPrefix)
        .describe("A widget that shows a text.")
        .function("create",
                  LuaOverload(LuaCandidate([]() { return Text::create(); }),
                              LuaCandidate([](const std::string& text, const std::string& font, float size) {
                                  // Reached when the script gives text, font and size together.
                                  // Calls with no arguments take the other candidate, and neither
                                  // of the two has defaults to fill in a missing font or size.
                                  return Text::create(text, font, size);
                              })),
                  LuaDoc(" | text, font, size",
                         "An empty text, or the text in the font (TTF file or system font) at size points."))
        .method("setString", &Text::setString, LuaDoc("text", "The text."))
        .method(
            "getString", [](Text* self) { return self->getString(); }, LuaDoc("The text."))
        .method("getStringLength", &Text::getStringLength, LuaDoc("Characters in the text."))
        .method("setFontSize", &Text::setFontSize, LuaDoc("size", "Font size in points."))
        .method("getFontSize", &Text::getFontSize, LuaDoc("Font size in points."))
        .method("setFontName", &Text::setFontName, LuaDoc("font", "The font (TTF file or system font)."))
        .method(
            "getFontName", [](Text* self) { return self->getFontName(); }, LuaDoc("The font."))
        .method("setTextColor", &Text::setTextColor, LuaDoc("color", "The text colour."))
        .method("enableOutline", &Text::enableOutline, LuaDefaults(1),
                LuaDoc("color, size", "Draws an outline of size pixels in the colour."))
        .method("disableEffect", &Text::disableEffect, LuaDoc("Removes the outline."))
        .method("setTextAreaSize", &Text::setTextAreaSize,
                LuaDoc("size", "Fixes the box the text is laid out in, in points."))
        .method(
            "getTextAreaSize", [](Text* self) { return self->getTextAreaSize(); },
            LuaDoc("The box the text is laid out in."))
        .method(
            "setTextHorizontalAlignment", [](Text* self, int h) { self->setTextHorizontalAlignment(toHAlignment(h)); },
            LuaDoc("hAlign", "Horizontal alignment in the box."))
        .method(
            "getTextHorizontalAlignment",
            [](Text* self) { return static_cast<int>(self->getTextHorizontalAlignment()); },
            LuaDoc("Horizontal alignment."))
        .method(
            "setTextVerticalAlignment", [](Text* self, int v) { self->setTextVerticalAlignment(toVAlignment(v)); },
            LuaDoc("vAlign", "Vertical alignment in the box."))
        .method(
            "getTextVerticalAlignment", [](Text* self) { return static_cast<int>(self->getTextVerticalAlignment()); },
            LuaDoc("Vertical alignment."));
}

// Registers the image widget, with the same numbering for the texture source as the button.
void registerImageView(lua_State* L)
{
    LuaClass<ImageView>(L, "ImageView", "ccui.ImageView", "ccui.Widget", kPrefix)
        .describe("A widget that shows an image.")
        .function(
            "create",
            [](const std::string& file, int type) {
                // An empty path takes the plain creator, so no texture is looked up and the type
                // is ignored. loadTexture can supply the picture later.
                return file.empty() ? ImageView::create() : ImageView::create(file, toResType(type));
            },
            LuaDefaults("", 0),
            LuaDoc("path, texType", "An image view of the file (texType 0) or sprite-frame name (1); empty for \"\"."))
        .method(
            "loadTexture", [](ImageView* self, const std::string& f, int t) { self->loadTexture(f, toResType(t)); },
            LuaDefaults(0), LuaDoc("path, texType", "Shows the file or sprite-frame name."))
        .method("setTextureRect", &ImageView::setTextureRect,
                LuaDoc("rect", "Shows the rectangle of its texture (pixels)."))
        .method(
            "getTextureFile", [](ImageView* self) { return self->getTextureFile(); },
            LuaDoc("The file or frame name shown."));
}

// Registers the progress bar. Its create has three forms, told apart by how many arguments the
// script passes.
void registerLoadingBar(lua_State* L)
{
    LuaClass<LoadingBar>(L, "LoadingBar", "ccui.LoadingBar", "ccui.Widget", kPrefix)
        .describe("A widget that shows a bar filled to a percentage.")
        .function("create",
                  LuaOverload(LuaCandidate([]() { return LoadingBar::create(); }),
                              LuaCandidate([](const std::string& texture,
                                              float percent) { return LoadingBar::create(texture, percent); },
                                           LuaDefaults(0.0f)),
                              LuaCandidate([](const std::string& texture, int type, float percent) {
                                  // With three arguments the middle number is the texture source:
                                  // create("bar.png", 1, 50) is a sprite frame at 50 percent. With
                                  // two, the number is the percentage, so create("bar.png", 50) is
                                  // a file at 50 percent, and create("bar.png") starts at 0.
                                  return LoadingBar::create(texture, toResType(type), percent);
                              })),
                  LuaDoc(" | path, percent | path, texType, percent",
                         "A bar of the image file or frame name, filled to percent (0 to 100)."))
        .method(
            "setDirection",
            [](LoadingBar* self, int d) {
                // Only 1 fills from the right; any other number fills from the left, in line with
                // the LoadingBarDirection constants.
                self->setDirection(d == 1 ? LoadingBar::Direction::RIGHT : LoadingBar::Direction::LEFT);
            },
            LuaDoc("direction", "0 fills from the left, 1 from the right."))
        .method(
            "getDirection", [](LoadingBar* self) { return static_cast<int>(self->getDirection()); },
            LuaDoc("The fill direction."))
        .method(
            "loadTexture", [](LoadingBar* self, const std::string& f, int t) { self->loadTexture(f, toResType(t)); },
            LuaDefaults(0), LuaDoc("path, texType", "The bar's picture."))
        .method("setPercent", &LoadingBar::setPercent, LuaDoc("percent", "Fills it to percent, 0 to 100."))
        .method("getPercent", &LoadingBar::getPercent, LuaDoc("The percentage filled."));
}

// Writes name and integer pairs into a named subtable of the table on top of the Lua stack. The
// caller must have that table at index -1, and finds it there again afterwards, as every push here
// is matched by a pop.
void setConstants(lua_State* L, const char* table, std::initializer_list<std::pair<const char*, int>> values)
{
    lua_getfield(L, -1, table);
    // An existing subtable is kept and extended, so entries already in it survive unless they
    // share a name. If the field holds anything else, that value is popped and a new table takes
    // its place.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        // The copy is needed because lua_setfield pops the value it stores. With the new table and
        // its copy on the stack, the parent sits at -3; after the store, the new table is back on
        // top for the loop.
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, table);
    }
    for (const auto& value : values) {
        lua_pushinteger(L, value.second);
        // The integer is now at -1 and the subtable at -2. Storing pops the integer, so each round
        // starts with the subtable on top again.
        lua_setfield(L, -2, value.first);
    }
    lua_pop(L, 1);
}

} // namespace

// Entry point called by lua_module_register. It returns 1 even when _G is not a table and nothing
// was registered; 0 is given only for a null state.
int register_ui_module(lua_State* L)
{
    if (!L) return 0;
    // The height is remembered so that one lua_settop at the end clears whatever was pushed,
    // whichever of the checks below fails.
    int top = lua_gettop(L);
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1)) {
        {
            // The inner block ends the module object's life before the code below goes on. The
            // lookup that follows reads index -1 as _G, so the registration has to leave the stack
            // as it found it. Widget is registered first because the other four name it as their
            // base.
            LuaModule ccui(L, "ccui");
            registerWidget(L);
            registerButton(L);
            registerText(L);
            registerImageView(L);
            registerLoadingBar(L);
        }
        // Fetches the finished module table so that setConstants finds it at index -1. If it is
        // not a table, the constants are skipped and the classes stay registered.
        lua_getfield(L, -1, "ccui");
        if (lua_istable(L, -1)) {
            // These values must match what the rows above send and accept: touch types are pushed
            // as raw enum numbers, and resource types and directions are decoded by comparing with
            // 1.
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
