/*
 * Follows the Director's current texture cache, moving one reference along whenever that cache
 * changes.
 */
#include "assets/textureloaderhold.h"

#include "cocos2d.h"

cocos2d::TextureCache* TextureLoaderHold::current()
{
    cocos2d::TextureCache* now = cocos2d::Director::getInstance()->getTextureCache();
    if (now == _cache) return _cache;
    reset();
    _cache = now;
    _cache->retain();
    return _cache;
}

void TextureLoaderHold::reset()
{
    if (!_cache) return;
    // Must precede the release, which may destroy the cache.
    _cache->unbindImageAsync(_owner);
    _cache->release();
    _cache = nullptr;
}
