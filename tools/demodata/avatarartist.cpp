/*
 * Draws the demo's figures in code and stores them as sprite sheets, one picture per look and
 * state, with directions as rows and frames as columns. poseOf turns direction, state and frame
 * into a few numbers, drawHumanoid or drawCreature paints one cell from them, and finish tints the
 * painted pixels. The cell is then pasted into its sheet, and the same grid is recorded in the
 * caller's frame table. That table is only filled here; saving it is left to the caller.
 */
#include "avatarartist.h"

#include <cmath>

#include "canvas.h"
#include "demoids.h"

namespace {

using Rgba = Canvas::Rgba;

constexpr float kPi = 3.14159265f;

enum class Shape { Hero, Elder, Slime, Beetle, Wisp };

// main colours the body and, darkened, legs, hat and wings; second is the accent for belt, beard
// and the beetle's limbs.
struct Look {
    int id;
    Shape shape;
    Rgba main;
    Rgba second;
};

constexpr Look kLooks[] = {
    {demo::LOOK_HERO, Shape::Hero, {40, 90, 200, 255}, {230, 200, 60, 255}},
    {demo::LOOK_ELDER, Shape::Elder, {130, 60, 160, 255}, {240, 240, 230, 255}},
    {demo::LOOK_SLIME, Shape::Slime, {70, 200, 80, 255}, {170, 250, 170, 255}},
    {demo::LOOK_BEETLE, Shape::Beetle, {200, 50, 40, 255}, {60, 20, 20, 255}},
    {demo::LOOK_WISP, Shape::Wisp, {170, 90, 230, 255}, {240, 200, 255, 255}},
};

bool humanoid(Shape s) { return s == Shape::Hero || s == Shape::Elder; }

// Cell size and the feet's place in the cell; the feet stand 4 pixels below
// the centre of the avatar's map cell.
int cellWidth(Shape s) { return humanoid(s) ? 64 : 80; }
int cellHeight(Shape s) { return humanoid(s) ? 96 : 72; }
float feetY(Shape s) { return humanoid(s) ? 88.0f : 64.0f; }

constexpr Rgba kSkin = {240, 200, 160, 255};
constexpr Rgba kEye = {20, 20, 30, 255};
constexpr Rgba kHair = {90, 50, 20, 255};
constexpr Rgba kArrow = {255, 230, 40, 230};
constexpr Rgba kShadow = {0, 0, 0, 90};

// f has to stay within 0 to 1, or a product may no longer fit its byte. Alpha is kept.
Rgba darker(Rgba c, float f) { return {uint8_t(c[0] * f), uint8_t(c[1] * f), uint8_t(c[2] * f), c[3]}; }

// One frame's pose: what moves and how far along the action is.
struct Pose {
    float dx, dy; // facing, picture coordinates
    float sx, sy; // to the figure's right
    float t;      // 0 .. 1 through the action
    // Mostly pixels, with 0 for no effect. fall runs from 0 standing to 1 lying, and swing from -1
    // to 1, where -1 is the weapon at rest.
    float bob = 0, stride = 0, lean = 0, lunge = 0, swing = -1, orb = 0, fall = 0, shake = 0;
};

Pose poseOf(int dir, int state, int frame, int frames)
{
    Pose p{};
    // Directions are eighth turns clockwise from up: 0 gives (0, -1), 2 gives (1, 0) and 4 gives
    // (0, 1), as y grows down.
    const float a = float(dir) * kPi / 4.0f;
    p.dx = std::sin(a);
    p.dy = -std::cos(a);
    p.sx = -p.dy;
    p.sy = p.dx;
    // Reaches 1 on the last frame; a single frame would otherwise divide by zero.
    p.t = frames > 1 ? float(frame) / float(frames - 1) : 0.0f;
    // Stops one step short of a full circle, so the last frame leads back into the first: four
    // frames stand at 0, 90, 180 and 270 degrees.
    const float phase = float(frame) / float(frames) * 2.0f * kPi;
    switch (state) {
    case 0:
        p.bob = std::sin(phase) * 1.5f;
        break;
    case 1:
        p.stride = std::sin(phase) * 6.0f;
        // The absolute value lifts the body twice per cycle, once for each step.
        p.bob = std::fabs(std::sin(phase)) * 2.0f;
        break;
    case 2:
        p.stride = std::sin(phase) * 10.0f;
        p.bob = std::fabs(std::sin(phase)) * 3.0f;
        p.lean = 4.0f;
        break;
    case 3:
        p.bob = std::sin(phase) * 1.0f;
        p.swing = -0.8f;
        break;
    case 4:
        p.swing = -1.0f + 2.0f * p.t;
        // Goes out and back, being 0 on the first and last frame; with six frames it peaks near
        // 5.7 pixels on the two middle ones.
        p.lunge = std::sin(kPi * p.t) * 6.0f;
        break;
    case 5:
        p.orb = 4.0f + 8.0f * std::sin(kPi * p.t);
        break;
    case 6:
        p.shake = (frame % 2 == 0 ? 3.0f : -3.0f);
        break;
    case 7:
        p.fall = p.t;
        break;
    default:
        break;
    }
    return p;
}

void groundMarks(Canvas& c, float fx, float fy, const Pose& p, float size)
{
    c.fillEllipse(fx, fy, size, size * 0.4f, kShadow);
    c.arrow(fx + p.dx * size * 1.5f, fy + p.dy * size * 0.8f, p.dx, p.dy * 0.5f, 9.0f, kArrow);
}

// Two eyes (one seen from the side), none from behind.
void eyes(Canvas& c, float hx, float hy, float r, const Pose& p)
{
    // True for directions 0, 1 and 7, where dy is -1 or about -0.71.
    if (p.dy < -0.5f) return;
    const float cx = hx + p.dx * r * 0.45f, cy = hy + p.dy * r * 0.25f + 1.0f;
    // Only directions 2 and 6 pass; a diagonal has a dx of about 0.71.
    if (std::fabs(p.dx) > 0.9f) {
        c.fillEllipse(cx + p.dx * r * 0.2f, cy, r * 0.16f, r * 0.2f, kEye);
        return;
    }
    for (float side : {-1.0f, 1.0f}) {
        c.fillEllipse(cx + p.sx * side * r * 0.38f, cy, r * 0.16f, r * 0.2f, kEye);
    }
}

void drawHumanoid(Canvas& c, const Look& look, const Pose& p)
{
    // 32 is half the humanoid cell width, so a change in cellWidth has to be carried over here.
    const float fx = 32.0f + p.dx * p.lunge + p.shake;
    const float fy = feetY(look.shape);
    // Drawn first so the body covers it, and at the fixed centre so that lunge and shake move the
    // figure but not its shadow.
    groundMarks(c, 32.0f, fy, p, 16.0f);
    const float up = 1.0f - 0.7f * p.fall; // a falling body sinks towards the ground
    const float lx = p.dx * p.lean, bob = p.bob;
    const Rgba body = darker(look.main, 1.0f - 0.4f * p.fall);
    const Rgba legs = darker(look.main, 0.55f);
    const bool robe = look.shape == Shape::Elder;
    const float hipY = fy - 26.0f * up - bob;
    // With fall at 1, up is 0.3 and the head's height above the feet drops from 62 to 18.6 pixels.
    const float torsoY = fy - 40.0f * up - bob, headY = fy - 62.0f * up - bob;
    // A body lying down stretches out behind its facing.
    const float lieX = -p.dx * 14.0f * p.fall, lieY = -p.dy * 6.0f * p.fall;

    if (!robe) {
        for (float side : {-1.0f, 1.0f}) {
            // The sign differs per side, so one foot goes forward while the other goes back.
            const float step = side * p.stride;
            c.line(fx + lx + p.sx * side * 5.0f, hipY, fx + p.sx * side * 5.0f + p.dx * step,
                   fy - 2.0f + p.dy * step * 0.5f, 6.0f, legs);
        }
    }
    // Decides the painting order: seen from behind, the weapon is drawn before the body, which
    // then covers it; otherwise it is drawn after.
    const bool behind = p.dy < -0.3f;
    const float shoulderY = torsoY - 10.0f * up;
    const float handX = fx + lx + p.sx * 12.0f, handY = shoulderY + 12.0f;
    auto weapon = [&] {
        // The first frame of state 7 still has fall 0 and shows the weapon; it is gone from the
        // second on.
        if (look.shape != Shape::Hero || p.fall > 0.0f) return;
        // A full swing from -1 to 1 sweeps 2.2 radians, about 126 degrees, centred on the facing.
        const float angle = std::atan2(p.dy, p.dx) + p.swing * 1.1f;
        const float reach = p.swing > -1.0f ? 26.0f : 16.0f;
        c.line(handX, handY, handX + std::cos(angle) * reach, handY + std::sin(angle) * reach * 0.7f, 3.0f,
               {220, 220, 235, 255});
    };
    if (behind) weapon();
    if (robe) {
        c.fillPolygon({{fx + lx - 13, torsoY - 12}, {fx + lx + 13, torsoY - 12}, {fx + 17, fy}, {fx - 17, fy}}, body);
    }
    // Falling widens the torso's radius from 12 to 18 and flattens it from 18 to 6.8.
    c.fillEllipse(fx + lx + lieX, torsoY + lieY, 12.0f + 6.0f * p.fall, 16.0f * up + 2.0f, body);
    c.fillRect(fx + lx - 11 + lieX, torsoY + 4 + lieY, fx + lx + 11 + lieX, torsoY + 7 + lieY, look.second);
    for (float side : {-1.0f, 1.0f}) {
        const float sx = fx + lx + p.sx * side * 12.0f + lieX, sy = shoulderY + lieY;
        float ex = sx + p.dx * 6.0f, ey = sy + 14.0f * up;
        // Both assignments belong to the if: the hands meet in front of the chest, under the orb.
        if (p.orb > 0.0f) ex = fx + lx + p.dx * 12.0f + p.sx * side * 4.0f, ey = shoulderY - 8.0f;
        c.line(sx, sy, ex, ey, 5.0f, darker(body, 0.85f));
        c.fillEllipse(ex, ey, 3.0f, 3.0f, kSkin);
    }
    // The head shifts 1.6 times as far as the torso, so it lies beyond it: facing right, 22.4
    // pixels to the left against 14.
    const float hx = fx + lx * 1.2f + lieX * 1.6f, hy = headY + lieY * 1.6f;
    c.fillEllipse(hx, hy, 10.0f, 10.0f, kSkin);
    if (robe) {
        // A pointed hat and a white beard.
        c.fillPolygon({{hx - 13, hy - 4}, {hx + 13, hy - 4}, {hx + p.dx * 4, hy - 26}}, darker(look.main, 0.8f));
        if (p.dy > -0.5f) c.fillEllipse(hx + p.dx * 4, hy + 8, 7.0f, 6.0f, look.second);
    } else {
        // From behind the hair covers nearly the whole head; from the front it is a flat cap above
        // the face.
        c.fillEllipse(hx - p.dx * 2, hy - (behind ? 1.0f : 5.0f), 10.5f, behind ? 9.5f : 6.0f, kHair);
    }
    // Comes after hair and hat so that they cannot cover the eyes.
    eyes(c, hx, hy, 10.0f, p);
    if (!behind) weapon();
    if (p.orb > 0.0f) {
        const float ox = fx + lx + p.dx * 14.0f, oy = shoulderY - 14.0f;
        // The wide faint halo goes first, so the brighter core lies on top of it.
        c.fillEllipse(ox, oy, p.orb + 4.0f, p.orb + 4.0f, {120, 200, 255, 90});
        c.fillEllipse(ox, oy, p.orb, p.orb, {200, 240, 255, 230});
    }
}

void drawCreature(Canvas& c, const Look& look, const Pose& p)
{
    const float fy = feetY(look.shape);
    groundMarks(c, 40.0f, fy, p, 20.0f);
    // 40 is half the creature cell width. A creature has no stepping feet, so stride rocks the
    // whole body along its facing.
    const float cx = 40.0f + p.dx * (p.lunge + p.stride * 0.3f) + p.shake;
    const float hop = std::fabs(p.stride) * 0.6f + p.bob;
    const float up = 1.0f - 0.75f * p.fall;
    const Rgba body = darker(look.main, 1.0f - 0.5f * p.fall);
    float bodyY = fy - 18.0f * up - hop, rx = 22.0f + 6.0f * p.fall, ry = 16.0f * up + 2.0f;
    switch (look.shape) {
    case Shape::Beetle:
        for (int i = -1; i <= 1; ++i) {
            for (float side : {-1.0f, 1.0f}) {
                const float bx = cx + p.dx * i * 8.0f, by = bodyY + p.dy * i * 4.0f;
                // The middle pair of legs swings against the outer two.
                const float wiggle = (i == 0 ? p.stride : -p.stride) * 0.4f;
                c.line(bx, by, bx + p.sx * side * 30.0f + p.dx * wiggle, by + p.sy * side * 15.0f + 8.0f, 3.0f,
                       look.second);
            }
        }
        // Mandibles ahead of the head.
        for (float side : {-1.0f, 1.0f}) {
            const float mx = cx + p.dx * 24.0f, my = bodyY + p.dy * 14.0f;
            c.line(mx + p.sx * side * 5.0f, my, mx + p.dx * 12.0f + p.sx * side * 2.0f, my + p.dy * 7.0f, 3.0f,
                   look.second);
        }
        rx = 19.0f + 6.0f * p.fall;
        break;
    case Shape::Wisp:
        // Replaces the common height: a wisp hovers 30 pixels up instead of 18 and sinks to 7.5
        // when fully fallen.
        bodyY = fy - (30.0f + p.bob * 2.0f) * up;
        for (float side : {-1.0f, 1.0f}) {
            const float flap = std::sin(p.t * 2.0f * kPi + p.stride) * 6.0f;
            c.fillPolygon({{cx + p.sx * side * 8.0f, bodyY},
                           {cx + p.sx * side * 30.0f, bodyY - 12.0f - flap},
                           {cx + p.sx * side * 24.0f, bodyY + 8.0f}},
                          darker(look.main, 0.7f));
        }
        rx = 14.0f + 6.0f * p.fall;
        ry = 14.0f * up + 2.0f;
        break;
    default:
        // Reached by the slime, whose body swells and shrinks by 2 pixels over the action.
        ry += std::sin(p.t * 2.0f * kPi) * 2.0f;
        break;
    }
    // A beetle's head leads its body: drawn behind it when it faces away.
    const float headX = cx + p.dx * 18.0f, headY = bodyY + p.dy * 11.0f - 2.0f;
    const bool beetle = look.shape == Shape::Beetle;
    if (beetle && p.dy < 0.0f) c.fillEllipse(headX, headY, 10.0f, 8.0f, darker(body, 0.55f));
    c.fillEllipse(cx, bodyY, rx, ry, body);
    if (beetle) {
        c.line(cx - p.dx * 16.0f, bodyY - p.dy * 10.0f, cx, bodyY, 2.0f, look.second);
        // The exact opposite of the test above the body, so the head is drawn once in each
        // direction.
        if (p.dy >= 0.0f) c.fillEllipse(headX, headY, 10.0f, 8.0f, darker(body, 0.55f));
    }
    c.fillEllipse(cx - 6.0f, bodyY - ry * 0.5f, rx * 0.3f, ry * 0.2f, {255, 255, 255, 90});
    // With six frames fall goes up in steps of 0.2, so the eyes are missing on the last two, 0.8
    // and 1.0.
    if (p.fall < 0.7f) eyes(c, beetle ? headX : cx, beetle ? headY : bodyY - 2.0f, beetle ? 9.0f : 12.0f, p);
    if (p.orb > 0.0f) c.ring(cx, bodyY, rx + p.orb - 2.0f, rx + p.orb + 1.0f, {255, 255, 160, 200});
}

// Hurt frames flash red; dying ones fade towards the ground.
void finish(Canvas& cell, int state, const Pose& p)
{
    if (state != 6 && state != 7) return;
    for (int y = 0; y < cell.height(); ++y) {
        for (int x = 0; x < cell.width(); ++x) {
            const Rgba px = cell.get(x, y);
            // Clear pixels stay clear, or the tint would fill the whole cell. The shadow and arrow
            // are painted pixels and get tinted too.
            if (px[3] == 0) continue;
            if (state == 6) cell.blend(x, y, {255, 40, 40, 110});
            // The tint's alpha grows from 0 on the first frame to 120 on the last.
            if (state == 7) cell.blend(x, y, {40, 40, 40, uint8_t(120 * p.fall)});
        }
    }
}

} // namespace

int AvatarArtist::framesOf(int state)
{
    // Indexed by the same state numbers as the switch in poseOf, which divides by the frame count
    // and so needs at least 1.
    constexpr int kFrames[STATES] = {4, 6, 6, 4, 6, 6, 3, 6};
    return state >= 0 && state < STATES ? kFrames[state] : 0;
}

bool AvatarArtist::write(const std::string& folder, FrameTableWriter& table)
{
    for (const Look& look : kLooks) {
        const int w = cellWidth(look.shape), h = cellHeight(look.shape);
        // Puts the feet at (24, 20) from the anchor whatever the cell size: humanoids get (-8,
        // -68), creatures (-16, -44).
        const int offX = 24 - w / 2, offY = 20 - int(feetY(look.shape));
        for (int state = 0; state < STATES; ++state) {
            const int frames = framesOf(state);
            Canvas sheet(frames * w, DIRS * h);
            for (int dir = 0; dir < DIRS; ++dir) {
                for (int frame = 0; frame < frames; ++frame) {
                    // A fresh cell per frame means finish tints this frame's pixels and no others.
                    Canvas cell(w, h);
                    const Pose pose = poseOf(dir, state, frame, frames);
                    if (humanoid(look.shape)) {
                        drawHumanoid(cell, look, pose);
                    } else {
                        drawCreature(cell, look, pose);
                    }
                    finish(cell, state, pose);
                    sheet.paste(cell, frame * w, dir * h);
                }
            }
            const int id = look.id * 100 + state;
            if (!sheet.savePng(folder + "/cloth/" + std::to_string(id) + ".png")) return false;
            // Added after the sheet is saved, so the table gets no entry for a sheet that failed.
            // The rectangles must match the paste positions above.
            table.add(id, DIRS, frames,
                      [=](int dir, int frame) { return FrameTableWriter::Cell{frame * w, dir * h, w, h, offX, offY}; });
        }
    }
    return true;
}
