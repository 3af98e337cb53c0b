/*
 * Keeps the sprite frames and geometry of one animation in two parallel lists, filled slot by slot
 * through addFrame and read back by direction and frame. Both getters go through indexOf, which
 * also covers a record that is only partly filled. Destruction hands the path and use count back
 * to the resource loader.
 */
#include "assets/animateinfo.h"

#include "assets/animateclock.h"
#include "assets/animresourceloader.h"

AnimateInfo* AnimateInfo::createOwned(const std::string& path, const std::string& fullPath, const std::string& key,
                                      int type, int id)
{
    return new (std::nothrow) AnimateInfo(path, fullPath, key, type, id);
}

AnimateInfo::AnimateInfo(const std::string& path_, const std::string& fullPath_, const std::string& key_, int type_,
                         int id_)
    : path(path_), fullPath(fullPath_), key(key_), type(type_), id(id_)
{
}

AnimateInfo::~AnimateInfo()
{
    infos.clear();
    AnimResourceLoader::current()->releasePlistInfo(path, userCount, false);
    frames.clear();
}

// The stamp comes first because release() may delete this object.
void AnimateInfo::releaseUse()
{
    lastUse = getAnimateClock()->total;
    release();
}

// Rows are directions: with 6 frames per direction, (2, 3) gives 2 * 6 + 3 = 15. Frame 6 of
// direction 2 would give 18, which is (3, 0), so it is refused.
ssize_t AnimateInfo::indexOf(int dir, int frame) const
{
    // Checked one by one: a frame past the row would land in the next direction.
    if (dir < 0 || dir >= dirCount || frame < 0 || frame >= frameCount) return -1;
    const ssize_t index = ssize_t(dir) * frameCount + frame;
    return index < frames.size() && size_t(index) < infos.size() ? index : -1;
}

cocos2d::SpriteFrame* AnimateInfo::getSpriteFrame(int dir, int frame) const
{
    const ssize_t index = indexOf(dir, frame);
    return index < 0 ? nullptr : frames.at(index);
}

SpriteFrameInfo* AnimateInfo::getFrameInfo(int dir, int frame) const
{
    const ssize_t index = indexOf(dir, frame);
    return index < 0 ? nullptr : infos[size_t(index)].get();
}

// Both lists grow together or not at all, so one index serves both. The vector retains the frame;
// info is moved in.
bool AnimateInfo::addFrame(cocos2d::SpriteFrame* frame, std::unique_ptr<SpriteFrameInfo> info)
{
    if (!frame || !info) return false;
    frames.pushBack(frame);
    infos.push_back(std::move(info));
    return true;
}
