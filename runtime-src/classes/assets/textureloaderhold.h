#pragma once
// The engine texture cache to which an object gave its asynchronous loads,
// held with one reference so that the object can withdraw them (their
// callbacks capture it) whatever became of the Director meanwhile. A new
// Director brings a new cache: loads given to the old one are withdrawn when
// the hold moves on, since that cache answers nothing more. Main thread only.

namespace cocos2d {
class TextureCache;
} // namespace cocos2d

class TextureLoaderHold {
public:
    // owner: what the loads were bound to (TextureCache::unbindImageAsync).
    explicit TextureLoaderHold(const void* owner) : _owner(owner) {}
    ~TextureLoaderHold() { reset(); }
    TextureLoaderHold(const TextureLoaderHold&) = delete;
    TextureLoaderHold& operator=(const TextureLoaderHold&) = delete;

    // The current Director's cache, held from now on.
    cocos2d::TextureCache* current();
    // The cache held, or null.
    cocos2d::TextureCache* get() const { return _cache; }
    // Withdraws the owner's loads and lets the cache go.
    void reset();

private:
    const void* _owner;
    cocos2d::TextureCache* _cache = nullptr;
};
