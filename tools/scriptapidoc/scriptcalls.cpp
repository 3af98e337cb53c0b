/*
 * Holds two hand-written tables that describe the calls going from the client into a game's
 * scripts: events raised by number and global functions called by name. Nothing here calls a
 * script or touches a Lua state; the entries are plain text. writeScriptCalls walks both lists in
 * order and turns each entry into one row of a Markdown table, so the order here is the order a
 * reader sees. buildModel does not compare these entries with anything registered, so a change to
 * what the client raises or passes has to be carried over here by hand.
 */
#include "scriptcalls.h"

// Hands out a reference to one shared list, built on the first call and kept until the program
// ends, so callers can loop over it without copying.
const std::vector<ScriptEvent>& ScriptCalls::events()
{
    // Fields are positional: id, raiser, arguments, when. The last three are all string literals,
    // so swapping two still compiles and merely puts text in the wrong column. Entry 5 comes out
    // as "| 5 | PixesAvatar | ghostId, 0, 0 | A player's name labels were rebuilt. |". Ids ascend
    // with gaps, and nothing sorts them later, so a new event goes in at its numeric place. The
    // writer escapes "|" in the arguments and the when text but not in the raiser, and a line
    // break in any field would split the row.
    static const std::vector<ScriptEvent> list = {
        {2, "SpriteManager", "name",
         "A sprite sheet request ended, with or without frames (at once for a repeated request)."},
        {3, "SocketManager", "code, 0, 0",
         "A socket error stopped the connection: the Winsock-style error number, -1 for a broken incoming stream."},
        {4, "NetClient", "code, msg (ByteArray)",
         "A message the client does not handle, or one of a code listened with setNetMsgListen; msg's cursor is on "
         "the code. Where the script stops reading is kept, but never before what the client read."},
        {5, "PixesAvatar", "ghostId, 0, 0", "A player's name labels were rebuilt."},
        {6, "PixesAvatar", "state, 0, 0",
         "A player's walk (state 1) or run (2) step starts; raised whether a function is bound or not (an unbound "
         "event is logged once)."},
        {12, "SceneGame", "scene", "The game scene was entered and its layers built."},
        {13, "SceneGame", "scene", "The game scene is left."},
        {14, "SceneGame", "scene", "A world frame of the game scene was drawn."},
        {15, "GhostManager", "selected (1 or 0), ghost",
         "selectSomeOne: raised once for every ghost. The ghost comes as its own class (`cc.PixesAvatar`, "
         "`cc.PixesMainAvatar`, `cc.PixesItem`; a trap as `cc.PixesGhost`); its id is `ghost:NetAttr(0)`."},
        {16, "PixesAvatar", "attackerId, 0, 0", "The own player was hit."},
        {20, "PixesAvatar", "avatar, action (ActionInfo)", "An avatar starts an action from its queue."},
        {21, "PixesMainAvatar", "x, y, autoMoveType", "A path to the cell (x, y) was planned for an automatic walk."},
        {22, "PixesMainAvatar", "x, y, autoMoveType", "An automatic walk reached its target cell (x, y)."},
        {23, "PixesMainAvatar", "avatar", "The own avatar was attached (and may use skills)."},
        {24, "PixesMainAvatar", "avatar", "The own avatar was detached."},
        {25, "PixesMainAvatar", "avatar", "The own avatar was drawn (every frame)."},
        {27, "PixesMainAvatar", "which, avatar",
         "A step ended: which 1 before following the pointer or walking on, 2 before the automatic walk's next "
         "step; a result of 1 keeps the client from taking that step."},
        {28, "PixesMainAvatar", "avatar", "A step of the own avatar ended."},
        {29, "NetClient", "ghostId, 0, 0", "The server sent a ghost's points (hit points and the like)."},
        {30, "NetClient", "ghostId, 0, 0", "The server removed a ghost."},
        {31, "PixesAvatar", "ghostId, avatar", "An avatar leaves the map (after its death or a goodbye)."},
        {33, "PixesMainAvatar", "started (1 or 0), x, y",
         "An automatic walk to the cell (x, y) started (1), or ended (0, 0, 0)."},
        {34, "GhostManager", "ownerId, kind, effectId", "castSkill played a skill's effects."},
        {35, "DownManager", "path", "A file was downloaded."},
        {36, "DownManager", "path, received, expected", "A download's progress, in bytes."},
        {37, "DownManager", "path", "A download failed or could not start (its state is back to 0)."},
        {39, "NetClient", "ghostId, buffId, 0", "A ghost's buff changed."},
    };
    return list;
}

// Built once and shared in the same way as the event list.
const std::vector<ScriptFunction>& ScriptCalls::functions()
{
    // The name takes the place of the id, and the writer wraps it in backticks, so it is written
    // bare here. Rows are printed in this order, which is not alphabetical. Adjacent literals join
    // with nothing between them, so a text continued on the next line needs its space before the
    // closing quote.
    static const std::vector<ScriptFunction> list = {
        {"check_touch_pos", "PixesAvatar", "ghostType, bodyLook, 0",
         "An avatar was attached: a result other than 0 makes it touched by its pixels (handleTouchPixels)."},
        {"handleTouchPixels", "PixesAvatar", "bodyLook, x, y",
         "A view point fell inside the avatar's body frame: (x, y) in the frame's own pixels from its bottom-left "
         "corner; a result other than 0 means the avatar is hit."},
        {"show_monster_title", "PixesAvatar", "ghostId, nameHolder (cc.Sprite)",
         "A monster was attached, or the server sent its title: draw the title on the name holder."},
        {"show_player_title", "PixesAvatar", "ghostId, nameHolder (cc.Sprite)",
         "A player's labels were rebuilt, or the server sent its title."},
        {"show_ghost_name", "PixesAvatar", "ghostId, nameHolder (cc.Sprite), name",
         "A monster's name label was rebuilt (hidden when it is dead or the global G_Nmameyc is above 0)."},
        {"show_npc_flags", "PixesAvatar", "flags, nameHolder, name", "An NPC's name label was rebuilt."},
        {"show_ghost_vesk_hp", "PixesAvatar", "ghostId, nameHolder (cc.Sprite), hp (text)",
         "The avatar's blood bar is shown or updated."},
        {"set_blood_pos", "PixesAvatar", "y, barBackground (cc.Sprite), ghostId (text)",
         "A blood bar was made: place it (y is the client's height for it)."},
        {"set_item_name", "PixesItem", "ghostId, nameLabel (cc.Label)",
         "An item on the ground with attribute 43 above 0 needs its name label filled."},
        {"set_relive_time", "PixesAvatar", "seconds, label (cc.Label)",
         "Every second of a relive countdown, with the seconds left."},
        {"play_effect_sound", "PixesEffect", "soundName, tick, ownerId",
         "An effect reached its sound step (once per play); tick is its frame count so far."},
    };
    return list;
}
