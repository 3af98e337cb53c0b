#include "scriptapidoc.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "base/log.h"
#include "bindings/luamoduleregister.h"
#include "bindings/manual/lua_animatesprite.h"
#include "bindings/manual/lua_httpdownloader.h"
#include "bindings/manual/lua_utilex.h"
#include "scriptcalls.h"
#include "scripting/lua/cclua.h"
#include "scripting/lua/luabindingcatalog.h"

namespace {

// One line of the API list.
struct ApiRow {
    std::string table, cls, base, name, kind, args, result;
};

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> out;
    std::string piece;
    std::istringstream in(text);
    while (std::getline(in, piece, separator)) out.push_back(piece);
    if (!text.empty() && text.back() == separator) out.emplace_back();
    return out;
}

bool readApiList(const std::string& path, std::vector<ApiRow>& rows)
{
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = split(line, '\t');
        if (f.size() != 10) {
            cocos2d::log("ScriptApiDoc::write: a line of %s without 10 columns: %s", path.c_str(), line.c_str());
            return false;
        }
        rows.push_back({f[0], f[1], f[3] == "none" ? "" : f[3], f[5], f[6], f[7] == "-" ? "" : f[7], f[8]});
    }
    return true;
}

// Whether the class table at the dotted path ("cc.Node", "UtilEx") holds a
// function of that name in the state.
bool registered(lua_State* L, const std::string& classPath, const std::string& name)
{
    const int top = lua_gettop(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    for (const std::string& part : split(classPath, '.')) {
        if (!lua_istable(L, -1)) break;
        lua_getfield(L, -1, part.c_str());
    }
    bool found = false;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, name.c_str());
        found = lua_isfunction(L, -1);
    }
    lua_settop(L, top);
    return found;
}

bool registered(lua_State* L, const ApiRow& row)
{
    return registered(L, row.table == "_G" ? row.cls : row.table + "." + row.cls, row.name);
}

// "name:word=default,..." with "|" between overloads, as a reader wants it.
std::string arguments(const std::string& args)
{
    std::string out;
    std::set<std::string> seen;
    for (const std::string& overload : split(args, '|')) {
        // Overloads that differ only in their native types read alike here.
        if (!seen.insert(overload).second) continue;
        if (!out.empty()) out += "<br>or ";
        std::string one;
        for (const std::string& arg : split(overload, ',')) {
            if (arg.empty()) continue;
            const size_t colon = arg.find(':');
            std::string word = colon == std::string::npos ? arg : arg.substr(colon + 1);
            std::string shown = colon == std::string::npos ? "" : arg.substr(0, colon) + ": ";
            const size_t eq = word.find('=');
            shown += eq == std::string::npos ? word : word.substr(0, eq) + " = " + word.substr(eq + 1);
            one += (one.empty() ? "" : ", ") + shown;
        }
        out += one.empty() ? "(none)" : one;
    }
    return out;
}

std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A word of the kit: fixed, or a class looked up now ("record" for a native
// type no script class was registered for).
std::string wordText(const cocos2d::LuaWord& word)
{
    if (!word.userType) return word.word ? word.word : "";
    const std::string& userType = word.userType();
    const std::string name = userType.empty() ? "record" : userType;
    if (std::string(word.word) == "...") return name + "...";
    return word.word + name;
}

// The argument names a kit row was registered with, one list per overload;
// empty when the row gave none.
std::vector<std::vector<std::string>> argumentNames(const cocos2d::LuaCatalogRow& row)
{
    std::vector<std::vector<std::string>> out;
    if (!row.argNames) return out;
    for (const std::string& overload : split(row.argNames, '|')) {
        std::vector<std::string> names;
        for (const std::string& name : split(overload, ',')) {
            if (!trimmed(name).empty()) names.push_back(trimmed(name));
        }
        out.push_back(names);
    }
    return out;
}

// Whether the names fit the native calls: one list per overload, one name per argument.
bool namesFit(const cocos2d::LuaCatalogRow& row)
{
    const auto names = argumentNames(row);
    bool anyArgs = false;
    for (const auto& sig : row.signatures) anyArgs = anyArgs || !sig.args.empty();
    if (!anyArgs) return names.empty() || (names.size() == 1 && names[0].empty());
    if (names.size() != row.signatures.size()) return false;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].size() != row.signatures[i].args.size()) return false;
    }
    return true;
}

// A kit row's arguments in the API list's form ("name:word=default", "," and "|").
std::string kitArguments(const cocos2d::LuaCatalogRow& row)
{
    const auto names = argumentNames(row);
    const bool named = namesFit(row);
    std::string out;
    for (size_t i = 0; i < row.signatures.size(); ++i) {
        const cocos2d::LuaCatalogSignature& sig = row.signatures[i];
        if (i > 0) out += "|";
        for (size_t j = 0; j < sig.args.size(); ++j) {
            if (j > 0) out += ",";
            if (named) out += names[i][j] + ":";
            out += wordText(sig.args[j]);
            const int fromRequired = static_cast<int>(j) - sig.required;
            if (fromRequired >= 0 && fromRequired < static_cast<int>(sig.defaults.size())) {
                out += "=" + sig.defaults[static_cast<size_t>(fromRequired)];
            }
        }
    }
    return out;
}

std::string kitResult(const cocos2d::LuaCatalogRow& row)
{
    if (row.kind == "placeholder") return "none";
    std::vector<std::string> results;
    for (const cocos2d::LuaCatalogSignature& sig : row.signatures) {
        std::string one = wordText(sig.result[0]);
        if (sig.result[1].word) one += ", " + wordText(sig.result[1]);
        if (std::find(results.begin(), results.end(), one) == results.end()) results.push_back(one);
    }
    std::string out;
    for (const std::string& r : results) out += (out.empty() ? "" : " or ") + r;
    return out;
}

// What the reference shows of one function.
struct DocRow {
    std::string name, kind, args, result;
    const char* text = nullptr;
};

void writeClass(std::ostream& out, const std::string& title, const std::string& userType, const std::string& base,
                const std::vector<DocRow>& rows)
{
    out << "### " << title << "\n\n";
    if (const char* text = cocos2d::LuaBindingCatalog::classText(userType)) out << text << "\n\n";
    out << "Base: " << (base.empty() ? "none" : "`" + base + "`") << ".\n\n";
    out << "| function | kind | arguments after self | result | what it does |\n|---|---|---|---|---|\n";
    // Alphabetical, so a reader finds a function without knowing the order
    // it was registered in; a name of two kinds keeps its kinds' order.
    std::vector<DocRow> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [](const DocRow& a, const DocRow& b) {
        return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                            [](char x, char y) { return std::tolower(x) < std::tolower(y); });
    });
    for (const DocRow& row : sorted) {
        out << "| `" << row.name << "` | " << row.kind << " | " << escaped(arguments(row.args)) << " | "
            << escaped(row.result) << " | " << escaped(row.text ? row.text : "") << " |\n";
    }
    out << "\n";
}

// The text registered beside a game row: a kit row of its class, else a
// hand-written row.
const char* gameRowText(const ApiRow& row)
{
    if (const cocos2d::LuaCatalogClass* c = cocos2d::LuaBindingCatalog::find(row.cls)) {
        for (const auto& r : c->rows) {
            if (r->name == row.name && r->kind == row.kind) return r->text;
        }
    }
    const cocos2d::LuaCatalogRow* declared = cocos2d::LuaBindingCatalog::findDeclaredRow(row.cls, row.name);
    return declared ? declared->text : nullptr;
}

// Which space each point or cell argument is in, and how a script converts:
// the names alone do not say it, and a point in the wrong space moves the
// avatar somewhere else without any error.
void writeCoordinateSpaces(std::ostream& out)
{
    out << "## Points and cells\n\n"
        << "Three spaces, and every function that takes or gives a point or a cell uses one of them:\n\n"
        << "- **View points**: what touch and mouse listeners give (`touch:getLocation()`): design-resolution "
           "points, x to the right and y up from the view's bottom-left corner.\n"
        << "- **Map pixels**: the coordinates of the ghost layer (`scene:getChildByName(\"shake_db\")"
           ":getChildByName(\"map_alive\")` of a `cc.SceneGame`): x to the right from the map's left edge, y up "
           "from its bottom edge; the map is `LogicWidth() * 48` by `LogicHeight() * 32` pixels. A ghost's sprite "
           "(`getSprite()`) stands on the top-left corner of its cell.\n"
        << "- **Cells**: whole cells of 48 x 32 pixels, x to the right from the map's left edge, y *down* from "
           "its top edge (row 0 is the top row).\n\n"
        << "Converting:\n\n"
        << "| from | to | how |\n|---|---|---|\n"
        << "| view point | map pixels | `ghostLayer:convertToNodeSpace(point)`; at game scale 1 also "
           "`point + map:ScreenPoint()` (`ScreenPoint` is the map pixel at the view's bottom-left corner, "
           "updated every frame as the view scrolls) |\n"
        << "| map pixels | view point | `ghostLayer:convertToWorldSpace(p)`; at game scale 1 also "
           "`p - map:ScreenPoint()` |\n"
        << "| map pixels | cell | `cc.NetClient:getInstance():pixesPosToLogicPos(x, y)` (truncated to whole "
           "cells) |\n"
        << "| cell | map pixels | `cc.NetClient:getInstance():logicPosToPixesPos(x, y)` gives the cell's "
           "top-left corner; its centre is 24 pixels right and 16 down of it |\n\n"
        << "By space:\n\n"
        << "| space | functions |\n|---|---|\n"
        << "| view points | `GhostManager:isTouchGhost(pos)`, `GhostManager:isTouchGhosts(pos)`, "
           "`handleTouch(point)` and `handleTouchPixels(point)` of `PixesGhost`, `PixesAvatar` and `PixesItem` |\n"
        << "| map pixels | `PixesMainAvatar:findingTouchStart`, `findingTouchMove`, `findingTouchEnd` and "
           "`fllowMousePos` (the pointer converted from the view; following keeps its place in the view while "
           "the view scrolls), `NetClient:pixesPosToLogicPos(x, y)`, the results of "
           "`NetClient:logicPosToPixesPos` and `PixesMap:ScreenPoint()`, `SystemUtil:getPixesDirection(from, "
           "to)` and `SystemUtil:getAngle(from, to)` (y up) |\n"
        << "| pixels from the map's top edge | `PixesMap:render(offX, offY)`: offX the map-pixel x of the view's "
           "left edge, offY the distance from the map's top edge down to the view's top edge |\n"
        << "| offsets in pixels | `addEffect(..., pos)` of `PixesAvatar` and `PixesItem` and "
           "`PixesEffect:setEffectOffset(offset)`: from the ghost's or effect's own position; "
           "`AnimateSprite:isClick(x, y)`: a point relative to the sprite's position, in its parent's units |\n"
        << "| cells | `AstarPath:findPath(from, to)`; `PixesMap:getLogicState`, `getLogicBlock`, `posIsInMap`, "
           "`setGhostBlock` and `initSafeArea` (x, y); `PixesMainAvatar:startAutoMoveToPos(x, y)`, "
           "`isReachedTarget(cell)`, `autoMoveOneStep(target)`, `bfsFindOKPos(start)`, `actionUseSkill(..., x, "
           "y, ...)` and the result of `findAttackPosition`; `setLogicPosition(x, y)`, `getLogicPosition()`, "
           "`getLogicX()` and `getLogicY()` of the ghosts; `handleNotifyWalk`, `handleNotifyRun`, "
           "`handleNotifyForceMove` and `handleNotifyUseSkill` (x, y) of `PixesAvatar`; `NetClient:Walk`, "
           "`Run`, `getGhostAtPos`, `getGhostsAroundPos`, `isGhostAtPos` and `logicPosToPixesPos` (x, y); "
           "`GhostManager:castSkill(..., x, y, ...)`; `PixesEffect:setMapPosition(ignored, x, y)`; "
           "`SystemUtil:getLogicDirection(from, to)` (y down) |\n\n";
}

// The tables the words vec2, size, rect, color3b and color4b stand for, and
// the helpers that make them: scripts written from the reference alone
// otherwise guess at both.
void writeValueHelpers(std::ostream& out)
{
    out << "## Points, sizes and colours\n\n"
        << "A vec2, size, rect, color3b or color4b argument is a plain Lua table with named fields, and results of "
           "those words come back as such tables. Any table with the fields serves (`{x = 10, y = 20}`); the "
           "helpers below, defined in every state the client makes, only build them:\n\n"
        << "| helper | gives | for |\n|---|---|---|\n"
        << "| `cc.p(x, y)`, `cc.p(point)` | `{x = x, y = y}` (a copy of point) | vec2 |\n"
        << "| `cc.size(width, height)` | `{width = width, height = height}` | size |\n"
        << "| `cc.rect(x, y, width, height)` | `{x = x, y = y, width = width, height = height}` | rect |\n"
        << "| `cc.c3b(r, g, b)` | `{r = r, g = g, b = b}`, each 0 to 255 | color3b |\n"
        << "| `cc.c4b(r, g, b, a)` | `{r = r, g = g, b = b, a = a}`, each 0 to 255 | color4b |\n"
        << "| `cc.c4f(r, g, b, a)` | `{r = r, g = g, b = b, a = a}`, each 0 to 1 | colours in fractions (no function "
           "here takes one) |\n\n"
        << "A missing field reads as 0. There are no point arithmetic helpers (`cc.pAdd` and the like): add the "
           "fields.\n\n";
}

// The calls into the scripts: what a game defines for the client to call.
void writeScriptCalls(std::ostream& out)
{
    out << "## Script events and functions the client calls\n\n"
        << "Script events are bound by number to a global function, "
           "`cc.LuaEventListener:addLuaEventListener(id, \"functionName\")` (ids 0 to 39); the client raises one only "
           "while it is bound (event 6 also when not). Functions called by name are global functions the client "
           "calls when a game defines them. Each gets the arguments listed (an empty text or a nil object is left "
           "out); its first result counts only where said. A missing function is named in the log once.\n\n"
        << "| event | raised by | arguments | when |\n|---|---|---|---|\n";
    for (const ScriptEvent& e : ScriptCalls::events()) {
        out << "| " << e.id << " | " << e.raisedBy << " | " << escaped(e.arguments) << " | " << escaped(e.when)
            << " |\n";
    }
    out << "\n| function | called by | arguments | when |\n|---|---|---|---|\n";
    for (const ScriptFunction& f : ScriptCalls::functions()) {
        out << "| `" << f.name << "` | " << f.calledBy << " | " << escaped(f.arguments) << " | " << escaped(f.when)
            << " |\n";
    }
    out << "\n";
}

} // namespace

void ScriptApiDoc::registerScriptInterface(lua_State* L)
{
    registerLuaModules(L);
    register_UtilEx(L);
    register_HttpDownloader(L);
    register_client_AnimateSprite(L);
}

namespace {

// One class as the reference shows it.
struct DocClass {
    std::string title, userType, base;
    std::vector<DocRow> rows;
};

struct DocModel {
    std::vector<DocClass> game;    // table cc, in the API list's order
    std::vector<DocClass> globals; // hand-written global classes
    std::vector<DocClass> engine;  // the engine's, by script name
    std::vector<std::string> missing;
    std::vector<std::string> problems; // what the registration does not say
};

bool buildModel(lua_State* L, const std::string& apiListPath, DocModel& model)
{
    std::vector<ApiRow> rows;
    if (!readApiList(apiListPath, rows)) {
        cocos2d::log("ScriptApiDoc::write: cannot read the API list %s", apiListPath.c_str());
        return false;
    }
    // Game classes in the order of the API list.
    std::vector<std::string> order;
    std::map<std::string, DocClass> byKey;
    std::set<std::string> listed;
    for (const ApiRow& row : rows) {
        const std::string key = row.table + "." + row.cls;
        if (!byKey.count(key)) {
            order.push_back(key);
            byKey[key] = DocClass{row.table == "cc" ? "cc." + row.cls : row.cls, row.cls, row.base, {}};
        }
        listed.insert(row.cls);
        if (!registered(L, row)) continue;
        DocRow doc{row.name, row.kind, row.args, row.result, gameRowText(row)};
        if (!doc.text) model.problems.push_back(row.cls + ":" + row.name + " has no text");
        // A hand-written row declares its words where it is registered; they
        // must say what the API list says.
        if (const cocos2d::LuaCatalogRow* declared = cocos2d::LuaBindingCatalog::findDeclaredRow(row.cls, row.name)) {
            const std::string args = declared->declaredArgs ? declared->declaredArgs : "";
            if ((args == "-" ? "" : args) != row.args || declared->kind != row.kind ||
                std::string(declared->declaredResult ? declared->declaredResult : "") != row.result) {
                model.problems.push_back(row.cls + ":" + row.name + " declares words the API list does not give");
            }
        }
        byKey[key].rows.push_back(doc);
    }
    for (const std::string& key : order) {
        DocClass& c = byKey[key];
        if (c.rows.empty()) {
            model.missing.push_back(c.userType);
            continue;
        }
        if (!cocos2d::LuaBindingCatalog::classText(c.userType))
            model.problems.push_back(c.userType + " has no sentence");
        (key.compare(0, 3, "cc.") == 0 ? model.game : model.globals).push_back(c);
    }

    // Engine classes the binding kit declared that the state holds, by
    // script table and name (the catalog also keeps classes of other states).
    std::vector<const cocos2d::LuaCatalogClass*> engine;
    for (const cocos2d::LuaCatalogClass* c : cocos2d::LuaBindingCatalog::classes()) {
        if (listed.count(c->userType) || c->userType.find('.') == std::string::npos) continue;
        const bool reachable = std::any_of(c->rows.begin(), c->rows.end(),
                                           [&](const auto& row) { return registered(L, c->userType, row->name); });
        if (reachable) engine.push_back(c);
    }
    std::sort(engine.begin(), engine.end(), [](const auto* a, const auto* b) { return a->userType < b->userType; });
    for (const cocos2d::LuaCatalogClass* c : engine) {
        DocClass doc{c->userType, c->userType, c->base, {}};
        std::set<std::string> seen;
        for (const auto& row : c->rows) {
            // A name registered twice is the later row's (the table keeps the last).
            if (!registered(L, c->userType, row->name)) continue;
            const auto later =
                std::find_if(c->rows.rbegin(), c->rows.rend(), [&](const auto& r) { return r->name == row->name; });
            if (later->get() != row.get()) continue;
            doc.rows.push_back(DocRow{row->name, row->kind, kitArguments(*row), kitResult(*row), row->text});
            const std::string where = c->userType + ":" + row->name;
            if (!row->text) model.problems.push_back(where + " has no text");
            if (!namesFit(*row)) model.problems.push_back(where + " has argument names that do not fit its arguments");
        }
        if (!cocos2d::LuaBindingCatalog::classText(c->userType))
            model.problems.push_back(c->userType + " has no sentence");
        model.engine.push_back(doc);
    }
    return true;
}

} // namespace

std::vector<std::string> ScriptApiDoc::undescribed(lua_State* L, const std::string& apiListPath)
{
    DocModel model;
    if (!buildModel(L, apiListPath, model)) return {"the API list cannot be read"};
    return model.problems;
}

std::string ScriptApiDoc::write(lua_State* L, const std::string& apiListPath)
{
    DocModel model;
    if (!buildModel(L, apiListPath, model)) return "";
    std::ostringstream out;
    out << "# Script API\n\n"
        << "What a game script can call: every class and function the client registers in its Lua state, read "
           "from a state set up as the launch hook sets it up. Arguments are those after the object (methods) or "
           "the class table (statics, `new`); `name: word = value` may be left out and then has that value. "
           "Words: int, uint, ushort, ubyte, number, bool, string, bytes (a whole string, zero bytes included), "
           "vec2 `{x, y}`, size `{width, height}`, rect `{x, y, width, height}`, color3b `{r, g, b}`, color4b "
           "`{r, g, b, a}`, mat4, value (nil, a boolean, a number, a string or a table of them), table, function, "
           "pointer (no script conversion), class names, `table of` a class (an array table), and `Class...` "
           "(one or more objects, or one array table of them). Results: self (the object, for chaining), class "
           "(the class table), none, record (a native record with no script class), or words as above; two words "
           "are two results.\n\n"
        << "Made by the scriptapidoc tool (tools/scriptapidoc) from the registered rows and the texts registered "
           "beside them; do not edit by hand. After registering classes, regenerate it with `"
        << REGENERATE << "`.\n\n";
    writeCoordinateSpaces(out);
    writeValueHelpers(out);

    out << "## Game classes (table `cc`)\n\n";
    for (const DocClass& c : model.game) writeClass(out, c.title, c.userType, c.base, c.rows);
    out << "## Global classes\n\n";
    for (const DocClass& c : model.globals) writeClass(out, c.title, c.userType, c.base, c.rows);
    out << "## Engine classes\n\n"
        << "The engine's own classes (tables `cc`, `ccui`, `ccexp`), by name.\n\n";
    for (const DocClass& c : model.engine) writeClass(out, c.title, c.userType, c.base, c.rows);

    writeScriptCalls(out);

    out << "## Not registered yet\n\n";
    if (model.missing.empty()) {
        out << "Every class of the API list is registered.\n";
    } else {
        std::string names;
        for (const std::string& name : model.missing) names += (names.empty() ? "" : ", ") + name;
        out << "Classes of the API list that the client does not register yet: " << names << ".\n";
    }
    out << "\n## Notes\n\n"
        << "### Effect ids\n\n"
           "An effect id (`PixesEffect.new`, `addEffect`, `GhostManager:castSkill`, script event 34) names an "
           "animation of the effect frame tables, type 4: `BinManager:loadBiz(4, \"biz/effect.bin\")` loads its "
           "frames, and beside it `biz/effect.diz` lists one effect a line (`id,param,steps,frame,frame,...`: the id, "
           "a parameter, the number of steps and the frame shown at each step); its picture sheet is "
           "`effect/` followed by the id times 100 (`effect/5010000.png` for 50100, `.jpg` for an additive one). An id "
           "without frames plays "
           "nothing. The demo's ids are the lines of its `res/biz/effect.diz` (in `build/demo`): the skills 50100 "
           "and 50200 and the parts that follow them, the creatures' death 52000, the light over items 40001, the "
           "trap 7001 and the ward 60001.\n\n"
        << "### Removing from inside a callback\n\n"
           "A script function the client calls from the middle of its own work (a script event, a function called "
           "by name) may remove anything the API removes: ghosts (`GhostManager:remPixesGhost`, "
           "`remAllPixesGhost`, `NetClient:remNetGhostByID`, `remAllNetGhost`) and the map "
           "(`NetClient:changeMap`, `initClient`). What it removes is gone at once: no query or `foreachGhosts` "
           "finds it, nothing of it is drawn, its userdata raises the invalid-'cobj' error, and the client's "
           "work that called the script stops for it. Its memory is freed when the frame ends.\n\n"
        << "### Records kept by world objects\n\n"
           "A world object keeps the `NetGhost` it reads for as long as it lives: records are shared by their "
           "holders, and the last holder to let go frees one.\n\n"
           "- A record the client holds is shared with each world object made for it: a ghost of "
           "`GhostManager:addPixesGhost` (of the client's manager or one the script made) and an object of `new` "
           "of `PixesGhost`, `PixesItem`, `PixesAvatar` or `PixesMainAvatar`. Once the client removes it, the "
           "script's userdata of it raises the invalid-'cobj' error, while the objects still read it.\n"
           "- A record the script made with `new` and hands to `GhostManager:addPixesGhost` becomes shared when "
           "a ghost is made for it: the script's collector no longer frees it, and the script holds a share for "
           "as long as it keeps the record. Handed to `new` of a world object class it stays the script's, and "
           "the object keeps it from being collected. `NetClient:addNetGhost` takes a record the script made "
           "over and refuses any other.\n"
           "- `GhostManager:addPixesGhost` refuses, with a log line, a record that is neither shared nor the "
           "script's: its owner could free it under the ghost.\n";
    return out.str();
}
