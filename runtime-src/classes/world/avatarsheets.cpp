#include "world/avatarsheets.h"

#include "assets/animateinfocache.h"
#include "world/pixesavatar.h"

namespace {

// How far the avatar's running parts are into their animation, so a part
// joining them runs in step; 0 when none runs.
float runningElapsed(const PixesAvatar& avatar, int joining)
{
    for (int part = 0; part < PixesAvatar::PART_COUNT; ++part) {
        const AnimateSprite* sprite = avatar.getDressSprite(uint16_t(part));
        if (part != joining && sprite && sprite->isStart() && sprite->getAnimateInfo()) return sprite->getElapsed();
    }
    return 0.0f;
}

} // namespace

void AvatarSheets::bindArrived(PixesAvatar& avatar)
{
    if (avatar.waitingParts == 0) return;
    AnimateInfoCache* cache = AnimateInfoCache::getInstance();
    for (int part = 0; part < PixesAvatar::PART_COUNT; ++part) {
        const std::string& path = avatar.waitingSheets[size_t(part)];
        if (path.empty()) continue;
        AnimateSprite* sprite = avatar.parts[size_t(part)];
        // An empty path only looks the record up.
        AnimateInfo* info = sprite ? cache->createAnimateInfo(path, part, 0, "", "") : nullptr;
        if (sprite && !info) continue;
        avatar.setWaitingSheet(part, std::string());
        if (!info) continue;
        avatar.setPartInfo(part, info);
        const float elapsed = runningElapsed(avatar, part);
        sprite->resetCurrFrame();
        sprite->setFrameInterval(avatar.frameInterval);
        sprite->setAnimateInfo(info, avatar.pattr[PixesAvatar::PATTR_DIR]);
        sprite->setElapsed(elapsed);
        // The body's sheet replaces the missing-look picture under it.
        if (part == PixesAvatar::PART_BODY) avatar.showLookShadow();
    }
}
