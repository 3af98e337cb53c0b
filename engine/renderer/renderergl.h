#pragma once
// Draws a renderer's batches with OpenGL 2.1 in the current context: one
// glDrawElements per batch from client-side vertex arrays, with the batch's
// texture, program and blend function.

namespace cocos2d {

class Mat4;
class Renderer;

class RendererGL {
public:
    // `projection` maps world points to clip space. Batches whose program
    // cannot be built are skipped (the program logs why).
    static void drawBatches(const Renderer& renderer, const Mat4& projection);
};

} // namespace cocos2d
