/*
 * Keeps one process-wide pointer to an installed loader, falling back on ResourceMgr while it is
 * null, and supplies the default texture load, which answers at once with null when no texture
 * cache exists.
 */
#include "assets/animresourceloader.h"

#include "assets/resourcemgr.h"
#include "cocos2d.h"

namespace {
AnimResourceLoader* g_installed = nullptr;
}

AnimResourceLoader* AnimResourceLoader::current()
{
    return g_installed ? g_installed : ResourceMgr::getInstance();
}

void AnimResourceLoader::setCurrent(AnimResourceLoader* loader) { g_installed = loader; }

bool AnimResourceLoader::loadTexture(const std::string& fullPath, const TextureReady& ready)
{
    cocos2d::TextureCache* textures = cocos2d::Director::getInstance()->getTextureCache();
    if (!textures) {
        if (ready) ready(nullptr);
        return false;
    }
    return textures->addImageAsync(fullPath, ready);
}
