#pragma once
// Placeholder of the renderer: the draw pass hands it commands and it submits
// them once per frame. The drawing code replaces this.

namespace cocos2d {

class Renderer {
public:
    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Start of a frame's draw step.
    void clear();
    // Submits what the draw pass queued.
    void render();

    unsigned int getRenderCount() const { return _renderCount; }

private:
    unsigned int _renderCount = 0;
};

} // namespace cocos2d
