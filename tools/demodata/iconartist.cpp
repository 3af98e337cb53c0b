/*
 * Paints small pictures from simple shapes, each on its own canvas, and saves them as PNG files.
 * The helpers take a path, most of them colours too, and return whether the save worked. The final
 * step chains them with &&, so the first failure skips the pictures after it. Shapes drawn later
 * lie over earlier ones, which makes the order of the drawing calls matter.
 */
#include "iconartist.h"

#include <cmath>
#include <cstdio>

#include "canvas.h"
#include "demoids.h"

namespace {

using Rgba = Canvas::Rgba;

// Pads the icon number to five digits, so 42 becomes /picicon/00042.png under the folder.
std::string iconPath(const std::string& folder, int icon)
{
    char name[32];
    std::snprintf(name, sizeof name, "/picicon/%05d.png", icon);
    return folder + name;
}

// The neck overlaps the top of the body and the stopper overlaps the neck, so they are drawn from
// the bottom up, with the highlight last.
bool potion(const std::string& path)
{
    Canvas c(40, 40);
    c.fillEllipse(20, 26, 12, 11, {200, 30, 50, 255});
    c.fillRect(16, 6, 24, 16, {210, 210, 230, 255});
    c.fillRect(15, 4, 25, 7, {140, 90, 40, 255});
    c.fillEllipse(15, 22, 3, 4, {255, 200, 200, 200});
    return c.savePng(path);
}

// The crosspiece and the grip lie over the blade's lower part, so the blade has to come first.
bool sword(const std::string& path)
{
    Canvas c(40, 40);
    c.line(8, 32, 30, 10, 5, {215, 220, 235, 255});
    c.line(10, 24, 16, 30, 4, {160, 110, 40, 255});
    c.line(4, 36, 10, 30, 4, {100, 60, 30, 255});
    return c.savePng(path);
}

// A figure's outline in one colour, with a mark in the middle.
bool silhouette(const std::string& path, Rgba body, Rgba mark)
{
    // The head covers y 10 to 30 and the body 28 to 68, so the two join without a gap. The ground
    // shadow, 69 to 79, stays just below them and inside the 80 rows.
    Canvas c(48, 80);
    c.fillEllipse(24, 74, 14, 5, {0, 0, 0, 90});
    c.fillEllipse(24, 48, 13, 20, body);
    c.fillEllipse(24, 20, 10, 10, body);
    c.text(19, 41, "-", 2, mark);
    return c.savePng(path);
}

// The canvas starts out in the fill colour and the top third is lightened: a height of 6 gets two
// light rows.
bool bar(const std::string& path, int w, int h, Rgba fill, Rgba light)
{
    Canvas c(w, h, fill);
    c.fillRect(0, 0, float(w), float(h) / 3, light);
    return c.savePng(path);
}

// A button face: a framed plate with a lighter top half; the scripts stretch
// it to their buttons' sizes.
bool button(const std::string& path, Rgba frame, Rgba plate, Rgba light)
{
    Canvas c(96, 32, frame);
    c.fillRect(2, 2, 94, 30, plate);
    c.fillRect(2, 2, 94, 14, light);
    return c.savePng(path);
}

// The mark the scripts put under a selected ghost: a gold ring on the
// ground, a little wider than a cell (48 x 32).
bool selectionRing(const std::string& path)
{
    constexpr int kWidth = 64, kHeight = 36;
    Canvas c(kWidth, kHeight);
    const float cx = kWidth / 2.0f, cy = kHeight / 2.0f;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Measures from the pixel's centre and scales both axes to a unit circle, so a plain
            // radius test yields an ellipse. With half-axes of 31 and 17, the band from 0.72 to 1
            // runs from about 22 to 31 pixels sideways; taking 1 off each half-size keeps the ring
            // off the picture's edge.
            const float dx = (float(x) + 0.5f - cx) / (cx - 1.0f), dy = (float(y) + 0.5f - cy) / (cy - 1.0f);
            const float r = std::sqrt(dx * dx + dy * dy);
            if (r <= 1.0f && r >= 0.72f) c.blend(x, y, {255, 215, 80, 235});
        }
    }
    return c.savePng(path);
}

} // namespace

bool IconArtist::write(const std::string& folder)
{
    const std::string pic = folder + "/picicon/";
    // One pixel of dark edge all round leaves an inside of 50 x 6, the size of the bars written
    // below. Change both together.
    Canvas background(52, 8, {20, 20, 20, 230});
    background.fillRect(1, 1, 51, 7, {70, 20, 20, 255});
    Canvas shadow(48, 20);
    shadow.fillEllipse(24, 10, 22, 8, {0, 0, 0, 110});
    return potion(iconPath(folder, demo::ICON_POTION)) && sword(iconPath(folder, demo::ICON_SWORD)) &&
           background.savePng(pic + "blood_normal_bg.png") &&
           bar(pic + "blood_me.png", 50, 6, {40, 200, 60, 255}, {120, 250, 140, 255}) &&
           bar(pic + "blood_other.png", 50, 6, {40, 110, 230, 255}, {130, 180, 255, 255}) &&
           bar(pic + "blood_normal.png", 50, 6, {210, 40, 40, 255}, {255, 130, 120, 255}) &&
           shadow.savePng(pic + "shadow.png") &&
           silhouette(pic + "cloth_loading.png", {150, 150, 160, 160}, {255, 255, 255, 220}) &&
           silhouette(pic + "cloth_loading2.png", {120, 120, 140, 160}, {255, 255, 255, 220}) &&
           silhouette(pic + "none_player.png", {60, 80, 160, 200}, {255, 80, 80, 255}) &&
           silhouette(pic + "none_boss.png", {160, 60, 60, 200}, {255, 80, 80, 255}) &&
           silhouette(pic + "none_npc.png", {120, 60, 160, 200}, {255, 80, 80, 255}) &&
           button(folder + "/ui/button.png", {200, 170, 110, 255}, {70, 50, 40, 255}, {95, 70, 55, 255}) &&
           button(folder + "/ui/button_on.png", {250, 220, 150, 255}, {130, 90, 50, 255}, {160, 115, 70, 255}) &&
           selectionRing(folder + "/ui/selected.png");
}
