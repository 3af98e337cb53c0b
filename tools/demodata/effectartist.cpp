/*
 * Renders a list of effects into sheets, one column per frame and one row per direction. effects()
 * describes each with its size, frame count and a drawing function that depends on nothing but its
 * arguments. write() runs that function once per cell, saves the sheet, adds its cells to the
 * frame table and gathers lines for three text tables. Those are written last, so a sheet that
 * cannot be saved ends the run before them.
 */
#include "effectartist.h"

#include <cmath>
#include <functional>

#include "bytesfile.h"
#include "canvas.h"
#include "demoids.h"

namespace {

using Rgba = Canvas::Rgba;

constexpr float kPi = 3.14159265f;

// Draws frame f (t = 0 .. 1 through the loop) of direction dir into a cell
// whose centre is (cx, cy).
using Draw = std::function<void(Canvas&, float cx, float cy, int dir, float t)>;

struct Effect {
    int id;
    bool additive;    // a ".jpg" drawn additively
    bool directional; // one row per direction; otherwise every direction shows row 0
    int frames;
    int w, h;
    const char* sound; // "" for none
    Draw draw;
    // Where the frame hangs from its anchor: centred on the cell unless given.
    int offX = 0, offY = 0;
    bool centred = true;
};

// Clamping lets callers pass factors outside 0 to 1, such as the cast flash's 1.2 - t, without the
// byte wrapping; alpha 200 at 0.5 gives 100.
Rgba fade(Rgba c, float a) { return {c[0], c[1], c[2], uint8_t(std::fmax(0.0f, std::fmin(1.0f, a)) * c[3])}; }

void sparks(Canvas& c, float cx, float cy, float radius, int count, float turn, Rgba colour)
{
    for (int i = 0; i < count; ++i) {
        const float a = turn + float(i) * 2.0f * kPi / float(count);
        c.fillEllipse(cx + std::cos(a) * radius, cy + std::sin(a) * radius * 0.6f, 3.0f, 3.0f, colour);
    }
}

std::vector<Effect> effects()
{
    std::vector<Effect> all;
    all.push_back({demo::EFFECT_FIREBALL, false, false, 6, 96, 96, "", [](Canvas& c, float cx, float cy, int, float t) {
                       // With 6 frames t ends at 5/6, so the ring grows from radii 10 and 16 to 35
                       // and 41, inside the 48 pixels between centre and edge. It stays opaque for
                       // the first two frames.
                       c.ring(cx, cy, 10.0f + 30.0f * t, 16.0f + 30.0f * t, fade({255, 170, 40, 255}, 1.2f - t));
                       sparks(c, cx, cy, 12.0f + 28.0f * t, 8, t, fade({255, 240, 120, 255}, 1.0f - t));
                   }});
    // The projectile points up; the sequencer turns it towards its target.
    all.push_back(
        {demo::EFFECT_FIREBALL + 1, true, false, 4, 48, 64, "", [](Canvas& c, float cx, float cy, int, float t) {
             // The four frames shift the tail's tip by 0, 2, 0 and -2 pixels, so the step back to
             // frame 0 shows no jump.
             const float flicker = std::sin(t * 2.0f * kPi) * 2.0f;
             c.fillPolygon({{cx - 9, cy}, {cx + 9, cy}, {cx + flicker, cy + 28}}, {200, 60, 10, 200});
             c.fillEllipse(cx, cy - 4, 12.0f, 14.0f, {255, 120, 20, 230});
             c.fillEllipse(cx, cy - 6, 7.0f, 8.0f, {255, 240, 160, 255});
         }});
    all.push_back({demo::EFFECT_FIREBALL + 2, true, false, 8, 128, 128, demo::HIT_SOUND,
                   [](Canvas& c, float cx, float cy, int, float t) {
                       // Fading lowers alpha, which saveJpeg() turns into darker colour; drawn
                       // additively, that is what makes the blast die away.
                       c.fillEllipse(cx, cy, 12.0f + 44.0f * t, 10.0f + 34.0f * t, fade({255, 90, 10, 255}, 1.0f - t));
                       c.fillEllipse(cx, cy, 8.0f + 24.0f * t, 6.0f + 18.0f * t, fade({255, 230, 120, 255}, 1.0f - t));
                       sparks(c, cx, cy, 14.0f + 46.0f * t, 10, 0.3f, fade({255, 255, 200, 255}, 1.0f - t));
                   }});
    all.push_back({demo::EFFECT_FROST, false, false, 6, 96, 96, "", [](Canvas& c, float cx, float cy, int, float t) {
                       c.ring(cx, cy, 28.0f, 32.0f, fade({90, 170, 255, 255}, 1.0f - t * 0.5f));
                       for (int i = 0; i < 6; ++i) {
                           // One loop turns the spokes by 180 degrees, a multiple of their 60
                           // degree spacing, so frame 0 continues the turn.
                           const float a = t * kPi + float(i) * kPi / 3.0f;
                           c.line(cx, cy, cx + std::cos(a) * 30.0f, cy + std::sin(a) * 30.0f, 2.0f,
                                  fade({200, 230, 255, 255}, 1.0f - t * 0.5f));
                       }
                   }});
    all.push_back(
        {demo::EFFECT_FROST + 1, false, false, 10, 128, 96, demo::HIT_SOUND,
         [](Canvas& c, float cx, float cy, int, float t) {
             // Full size comes at frame 5 of 10; frames 8 and 9 fade to 0.67 and 0.33. Frame 0
             // stays empty, because at grow 0 the ellipse has no radius and the spikes no height.
             const float grow = std::fmin(1.0f, t * 2.0f), alpha = t < 0.7f ? 1.0f : (1.0f - t) / 0.3f;
             c.fillEllipse(cx, cy, 50.0f * grow, 26.0f * grow, fade({140, 200, 255, 150}, alpha));
             for (int i = 0; i < 7; ++i) {
                 const float a = float(i) * 2.0f * kPi / 7.0f;
                 const float x = cx + std::cos(a) * 32.0f * grow, y = cy + std::sin(a) * 16.0f * grow;
                 c.fillPolygon({{x - 5, y}, {x + 5, y}, {x, y - 24.0f * grow}}, fade({230, 245, 255, 255}, alpha));
             }
         }});
    all.push_back({demo::EFFECT_DEATH, false, false, 8, 96, 96, "", [](Canvas& c, float cx, float cy, int, float t) {
                       for (int i = 0; i < 5; ++i) {
                           const float a = float(i) * 2.0f * kPi / 5.0f + t;
                           const float r = 10.0f + 14.0f * t;
                           c.fillEllipse(cx + std::cos(a) * r, cy - 20.0f * t + std::sin(a) * r * 0.5f,
                                         12.0f + 6.0f * t, 10.0f + 5.0f * t, fade({150, 130, 170, 200}, 1.0f - t));
                       }
                   }});
    // The light column stands on the item's icon, which lies 30 pixels right
    // of and 40 below the point it hangs from.
    Effect column{
        demo::EFFECT_LIGHT_COLUMN, false, false, 8, 40, 160, "", [](Canvas& c, float cx, float, int, float t) {
            // Fills the cell's full height instead of working from cy, so the 160 here and the
            // effect's h must change together.
            for (int y = 0; y < 160; ++y) {
                const float a = float(y) / 160.0f;
                c.fillRect(cx - 12, float(y), cx + 12, float(y + 1), {255, 240, 150, uint8_t(150 * a)});
                c.fillRect(cx - 4, float(y), cx + 4, float(y + 1), {255, 255, 230, uint8_t(220 * a)});
            }
            for (int i = 0; i < 4; ++i) {
                const float y = std::fmod(160.0f - (t * 160.0f + float(i) * 40.0f), 160.0f);
                c.fillEllipse(cx + (i % 2 ? 7.0f : -7.0f), y, 2.5f, 2.5f, {255, 255, 255, 255});
            }
        }};
    // Without this write() would ignore the two offsets. They put the bottom middle of the picture
    // at (54, 56): the (24, 16) that centred effects use plus the icon's 30 and 40.
    column.centred = false;
    column.offX = 54 - 40 / 2;
    column.offY = 56 - 160;
    all.push_back(column);
    // The trap turns with its direction: its spikes point that way.
    all.push_back({demo::EFFECT_TRAP, false, true, 6, 80, 64, "", [](Canvas& c, float cx, float cy, int dir, float t) {
                       // Direction 0 points up and each step turns 45 degrees clockwise on screen,
                       // so 2 points right.
                       const float a = float(dir) * kPi / 4.0f;
                       const float dx = std::sin(a), dy = -std::cos(a);
                       c.fillEllipse(cx, cy, 26.0f, 14.0f, {90, 80, 70, 220});
                       c.ring(cx, cy, 10.0f, 13.0f, {200, 60, 40, 255});
                       const float out = 6.0f + 8.0f * std::sin(t * kPi);
                       // Vertical parts are halved to suit the flattened base, in the arrow's
                       // direction as well as its position.
                       c.arrow(cx + dx * (12.0f + out), cy + dy * (6.0f + out * 0.5f), dx, dy * 0.5f, 10.0f,
                               {230, 230, 240, 255});
                   }});
    all.push_back(
        {demo::EFFECT_WARD, false, false, 8, 96, 64, "", [](Canvas& c, float cx, float cy, int, float t) {
             const float pulse = 0.5f + 0.5f * std::sin(t * 2.0f * kPi);
             // Four translucent ellipses of growing size overlap: the middle gets all four and
             // ends about half opaque, while the rim gets just the largest, which softens the
             // edge.
             for (float r = 0; r < 4; ++r) {
                 c.fillEllipse(cx, cy, 36.0f + r + pulse * 4.0f, 16.0f + r * 0.5f + pulse * 2.0f, {255, 215, 60, 40});
             }
             // The six sparks stand 60 degrees apart and one loop turns them by that much, so each
             // ends where its neighbour began.
             sparks(c, cx, cy, 34.0f, 6, t * 2.0f * kPi / 6.0f, {255, 250, 180, 230});
         }});
    return all;
}

} // namespace

bool EffectArtist::write(const std::string& folder, FrameTableWriter& table)
{
    std::string effectDiz, soundDiz, noDirDiz;
    for (const Effect& e : effects()) {
        const int rows = e.directional ? 8 : 1;
        Canvas sheet(e.frames * e.w, rows * e.h);
        for (int row = 0; row < rows; ++row) {
            for (int frame = 0; frame < e.frames; ++frame) {
                // A canvas per frame clips the drawing to its cell; drawn straight onto the sheet,
                // a shape could spill into the next frame.
                Canvas cell(e.w, e.h);
                e.draw(cell, e.w / 2.0f, e.h / 2.0f, row, float(frame) / float(e.frames));
                sheet.paste(cell, frame * e.w, row * e.h);
            }
        }
        const int fileId = e.id * 100;
        const std::string path = folder + "/effect/" + std::to_string(fileId) + (e.additive ? ".jpg" : ".png");
        if (!(e.additive ? sheet.saveJpeg(path) : sheet.savePng(path))) return false;
        // A centred frame has its middle at (24, 16), half a map cell of 48 x 32, so a 96 x 96
        // effect hangs at (-24, -32).
        const int offX = e.centred ? 24 - e.w / 2 : e.offX, offY = e.centred ? 16 - e.h / 2 : e.offY;
        table.add(fileId, 8, e.frames, [&](int dir, int frame) {
            return FrameTableWriter::Cell{frame * e.w, (e.directional ? dir : 0) * e.h, e.w, e.h, offX, offY};
        });
        // The trap, for instance, yields 7001,0,6,0,1,2,3,4,5.
        effectDiz += std::to_string(e.id) + ",0," + std::to_string(e.frames);
        for (int frame = 0; frame < e.frames; ++frame) effectDiz += "," + std::to_string(frame);
        effectDiz += "\n";
        // Tests the first character, so sound must not be null; the fireball's blast yields
        // 50102,hit.wav,0.
        if (*e.sound) soundDiz += std::to_string(e.id) + "," + e.sound + ",0\n";
        if (!e.directional) noDirDiz += std::to_string(e.id) + "\n";
    }
    return BytesFile::write(folder + "/biz/effect.diz", effectDiz) &&
           BytesFile::write(folder + "/biz/sound.diz", soundDiz) &&
           BytesFile::write(folder + "/biz/nodir.diz", noDirDiz);
}
