#pragma once
// The numbers the demo's artwork, its scripted game session and its scripts
// share: looks, effects, item icons, the map's names. One list, so the
// session never names a look or an effect the artwork does not have.

namespace demo {

// Body looks (cloth/<look * 100 + state>.png, frame tables of type 0).
// Looks below 30000 are humanoid (they run); the others are creatures.
constexpr int LOOK_HERO = 1000;
constexpr int LOOK_ELDER = 2000;
constexpr int LOOK_SLIME = 30100;
constexpr int LOOK_BEETLE = 30200;
constexpr int LOOK_WISP = 30300;

// Effects (effect/<id * 100>.png or .jpg, frame tables of type 4).
constexpr int EFFECT_FIREBALL = 50100;     // kind 12: cast flash, +1 the projectile, +2 the blast
constexpr int EFFECT_FROST = 50200;        // kind 17: cast glyph, +1 the frost patch on the cell
constexpr int EFFECT_DEATH = 52000;        // played by the client when a creature dies
constexpr int EFFECT_LIGHT_COLUMN = 40001; // over items on the ground
constexpr int EFFECT_TRAP = 7001;          // a trap's look, turned to its direction
constexpr int EFFECT_WARD = 60001;         // the ward buff's aura

// The ward buff: its definition names EFFECT_WARD as its effect resource.
constexpr int BUFF_WARD = 1;

// Item icons (picicon/%05d.png).
constexpr int ICON_POTION = 101;
constexpr int ICON_SWORD = 102;

// Monster name colours (codes of the client's monster colour table).
constexpr int NAME_GREEN = 60250;
constexpr int NAME_RED = 60249;
constexpr int NAME_MAGENTA = 60253;

// The map: "map/<MAP_FILE>.mapo", its tiles "map/<MAP_FILE>/<MAP_FILE>_r<row>_c<column>.jpg",
// its minimap "minimap/<MINIMAP_ID as %05d>.png".
constexpr const char* MAP_ID = "meadow";
constexpr const char* MAP_FILE = "demo01";
constexpr const char* MAP_NAME = "Meadow";
constexpr int MINIMAP_ID = 1;

// Ground tiles in map pixels (the client's default grid size).
constexpr int TILE_WIDTH = 512;
constexpr int TILE_HEIGHT = 256;

// The frame tables the scripts load (BinManager:loadBiz): bodies as type 0,
// effects as type 4. Loading them also reads the biz/*.diz text tables.
constexpr const char* CLOTH_TABLE = "biz/cloth.bin";
constexpr const char* EFFECT_TABLE = "biz/effect.bin";

// The effect sound named in biz/sound.diz, under sound/.
constexpr const char* HIT_SOUND = "hit.wav";

} // namespace demo
