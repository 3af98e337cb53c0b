#include "assets/animresourceloader.h"

#include "assets/resourcemgr.h"

namespace {
AnimResourceLoader* g_installed = nullptr;
}

AnimResourceLoader* AnimResourceLoader::current()
{
    return g_installed ? g_installed : ResourceMgr::getInstance();
}

void AnimResourceLoader::setCurrent(AnimResourceLoader* loader) { g_installed = loader; }
