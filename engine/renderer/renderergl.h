#pragma once
// Draws a renderer's batches with OpenGL 2.1 in the current context. The
// frame's vertices and their texture slots go into one vertex buffer (a ring
// of three, so the frame written is never one the driver may still read),
// indexed by one static index buffer of two triangles per quad; each batch is
// one glDrawElements at its offset. Program, projection, blend function and
// the texture of each unit are set only when they change.

namespace cocos2d {

class Mat4;
class Renderer;

class RendererGL {
public:
    // For a view that has just made its context current: makes the buffers,
    // reads how many texture units the driver offers and builds the cached
    // programs, so the first frame does not wait for any of it.
    static void prepareContext();
    // `projection` maps world points to clip space. Batches whose program
    // cannot be built are skipped (the program logs why). Lowers the
    // renderer's texture slot limit (and batches again) when the driver has
    // fewer units.
    static void drawBatches(Renderer& renderer, const Mat4& projection);
    // Texture units of the current context usable as slots (at most
    // Renderer::MAX_TEXTURE_SLOTS); 0 without a context.
    static int getTextureUnits();
};

} // namespace cocos2d
