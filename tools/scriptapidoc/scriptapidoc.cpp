#include "scriptapidoc.h"

#include <algorithm>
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

void writeClass(std::ostream& out, const std::string& title, const std::string& base,
                const std::vector<const ApiRow*>& rows)
{
    out << "### " << title << "\n\n";
    out << "Base: " << (base.empty() ? "none" : "`" + base + "`") << ".\n\n";
    out << "| function | kind | arguments after self | result |\n|---|---|---|---|\n";
    for (const ApiRow* row : rows) {
        out << "| `" << row->name << "` | " << row->kind << " | " << escaped(arguments(row->args)) << " | "
            << row->result << " |\n";
    }
    out << "\n";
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

} // namespace

void ScriptApiDoc::registerScriptInterface(lua_State* L)
{
    registerLuaModules(L);
    register_UtilEx(L);
    register_HttpDownloader(L);
    register_client_AnimateSprite(L);
}

std::string ScriptApiDoc::write(lua_State* L, const std::string& apiListPath)
{
    std::vector<ApiRow> rows;
    if (!readApiList(apiListPath, rows)) {
        cocos2d::log("ScriptApiDoc::write: cannot read the API list %s", apiListPath.c_str());
        return "";
    }
    std::ostringstream out;
    out << "# Script API\n\n"
        << "What a game script can call: every class and function the client registers in its Lua state, read "
           "from a state set up as the launch hook sets it up. Arguments are those after the object (methods) or "
           "the class table (statics, `new`); `name: word = value` may be left out and then has that value. "
           "Words: int, uint, ushort, ubyte, number, bool, string, bytes (a whole string, zero bytes included), "
           "vec2 `{x, y}`, color3b `{r, g, b}`, rect, value, function, and class names. Results: self (the object, "
           "for chaining), class (the class table), none, or a word.\n\n"
        << "Made by the scriptapidoc tool (tools/scriptapidoc); do not edit by hand. After registering classes, "
           "regenerate it with `"
        << REGENERATE << "`.\n\n";
    writeCoordinateSpaces(out);

    // Game classes in the order of the API list, the tables they live in first cc, then _G.
    std::vector<std::string> order;
    std::map<std::string, std::vector<const ApiRow*>> byClass;
    std::map<std::string, const ApiRow*> firstRow;
    std::set<std::string> listed;
    for (const ApiRow& row : rows) {
        const std::string key = row.table + "." + row.cls;
        if (!firstRow.count(key)) {
            firstRow[key] = &row;
            order.push_back(key);
        }
        if (registered(L, row)) byClass[key].push_back(&row);
        listed.insert(row.cls);
    }
    std::vector<std::string> missing;
    for (const char* table : {"cc", "_G"}) {
        out << (std::string(table) == "cc" ? "## Game classes (table `cc`)\n\n" : "## Global classes\n\n");
        for (const std::string& key : order) {
            const ApiRow* first = firstRow[key];
            if (first->table != table) continue;
            if (byClass[key].empty()) {
                missing.push_back(first->cls);
                continue;
            }
            writeClass(out, std::string(table) == "cc" ? "cc." + first->cls : first->cls, first->base, byClass[key]);
        }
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
    out << "## Engine classes\n\n"
        << "The engine's own classes, with their functions in registration order (their arguments follow the "
           "engine family's usual API).\n\n"
        << "| class | base | functions |\n|---|---|---|\n";
    for (const cocos2d::LuaCatalogClass* c : engine) {
        std::vector<std::string> names;
        for (const auto& row : c->rows) {
            if (std::find(names.begin(), names.end(), row->name) == names.end() &&
                registered(L, c->userType, row->name)) {
                names.push_back(row->name);
            }
        }
        std::string functions;
        for (const std::string& name : names) functions += (functions.empty() ? "" : ", ") + name;
        out << "| `" << c->userType << "` | " << (c->base.empty() ? "none" : "`" + c->base + "`") << " | " << functions
            << " |\n";
    }
    out << "\n## Not registered yet\n\n";
    if (missing.empty()) {
        out << "Every class of the API list is registered.\n";
    } else {
        std::string names;
        for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
        out << "Classes of the API list that the client does not register yet: " << names << ".\n";
    }
    out << "\n## Notes\n\n"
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
