/*
 * Shows HP changes and misses as numbers or pictures that float up from the avatar's root sprite.
 * showHpMpChange filters and dispatches: kind may select a picture, otherwise the sign and size of
 * value decide whether a label is made, and runNumberMotions sets it moving. The pictures, the
 * miss included, share floatPicture. The avatar keeps no pointer to these nodes; the root owns
 * them and their own actions take them off.
 */
#include "world/avatarfeedback.h"

#include <cstdint>

#include "core/luaeventlistener.h"
#include "net/netghost.h"
#include "world/numberrise.h"
#include "world/pixesavatar.h"

using cocos2d::Vec2;

namespace {
constexpr int16_t ATTR_MOUNT = 4;
constexpr int KIND_REVIVE = 1;
constexpr int KIND_FIRST_STATUS = 11;
constexpr int KIND_LAST_STATUS = 15;
constexpr int HIT_CRITICAL = 1;
constexpr int HIT_CUT = 3;

// Indexed by kind minus KIND_FIRST_STATUS, so the order is tied to kinds 11 to 15: kind 13 shows
// "fonts/shenyu.png". A new entry needs KIND_LAST_STATUS raised with it.
const char* const kStatusPictures[] = {"fonts/tipo.png", "fonts/fuchou.png", "fonts/shenyu.png", "fonts/xiaohun.png",
                                       "fonts/eyun.png"};

struct HitFont {
    int hitKind;
    const char* font;
};
// Damage fonts that show the amount without its sign; any other hit kind uses "fonts/reduce.fnt".
const HitFont kHitFonts[] = {
    {1, "fonts/baoji.fnt"},     {3, "fonts/qiege.fnt"},     {5, "fonts/pojia.fnt"},
    {101, "fonts/zhenyao.fnt"}, {102, "fonts/beigong.fnt"}, {105, "fonts/pyqiegesj.fnt"},
    {106, "fonts/longyan.fnt"}, {107, "fonts/tianhuo.fnt"}, {108, "fonts/zhansha.fnt"},
};

// Null means the kind has no font of its own. fontOf and textOf both ask here, so the font and the
// missing minus sign stay in step.
const HitFont* hitFontOf(int hitKind)
{
    for (const HitFont& entry : kHitFonts) {
        if (entry.hitKind == hitKind) return &entry;
    }
    return nullptr;
}

bool pictureLoads(const char* path)
{
    // addImage returns null when the file cannot be loaded, and keeps a loaded texture cached, so
    // later checks do not read the file again.
    return cocos2d::Director::getInstance()->getTextureCache()->addImage(path) != nullptr;
}
} // namespace

const char* AvatarFeedback::fontOf(int value, int hitKind)
{
    // The sign is tested first, so a heal ignores hitKind: 50 with kind 1 uses "fonts/add.fnt",
    // -50 with kind 1 "fonts/baoji.fnt" and -50 with kind 2 "fonts/reduce.fnt".
    if (value > 0) return "fonts/add.fnt";
    const HitFont* entry = hitFontOf(hitKind);
    return entry ? entry->font : "fonts/reduce.fnt";
}

std::string AvatarFeedback::textOf(int value, int hitKind)
{
    // Widened before negating, because the lowest int has no positive counterpart in int. -120
    // gives "120" with kind 1 but "-120" with kind 2.
    if (value < 0 && hitFontOf(hitKind)) return std::to_string(-int64_t(value));
    return std::to_string(value);
}

void AvatarFeedback::showHpMpChange(PixesAvatar& avatar, int value, int kind, unsigned, int delay, int hitKind)
{
    using namespace cocos2d;
    if (!avatar.attached || !avatar.root || value == 0) return;
    const Vec2 start = Vec2(24.0f, 94.0f) + Vec2(0.0f, raised(avatar) ? 50.0f : 30.0f);
    // The picture kinds come before the limits on value, so for them any value except 0 will do.
    if (kind == KIND_REVIVE) {
        floatPicture(avatar, "fonts/fuhuo.png", start, 30, 50.0f, 100.0f);
        return;
    }
    if (kind >= KIND_FIRST_STATUS && kind <= KIND_LAST_STATUS) {
        floatPicture(avatar, kStatusPictures[kind - KIND_FIRST_STATUS], start, 10, 20.0f, 70.0f);
        return;
    }
    bool critical = false;
    bool cut = false;
    if (value < 0) {
        // A loss of 1 is not shown; -2 is the smallest that is. The global switches off damage
        // numbers only, heals still appear.
        if (value > -2 || LuaEventListener::getGlobalValue("G_CloseQiegeTips").asInt() > 0) return;
        // The read may have run script code that detached the avatar.
        if (!avatar.attached) return;
        // The pictures are not shown; a number counts as critical or cut only where they are installed.
        if (hitKind == HIT_CRITICAL) critical = pictureLoads("fonts/baoji.png");
        if (hitKind == HIT_CUT) cut = pictureLoads("fonts/qiege.png");
    } else if (value > LARGEST_SHOWN) {
        // Checked before the label is made, so no hidden label is left on the root.
        return;
    }
    Label* label =
        Label::createWithBMFont(fontOf(value, hitKind), textOf(value, hitKind), TextHAlignment::LEFT, 0, Vec2::ZERO);
    if (!label) return;
    Vec2 place = start;
    // The first match wins, so a humanoid monster moves down by 60, not 35. From a raised start at
    // 144 that gives 84, and 109 for other monsters.
    if (avatar.pattr[PixesAvatar::PATTR_HUMANOID] == 1 || avatar.type == GHOST_TYPE_NPC) {
        place.y -= 60.0f;
    } else if (avatar.type == GHOST_TYPE_MONSTER) {
        place.y -= 35.0f;
    }
    label->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    label->setPosition(place);
    // Hidden so that the number does not appear before its delay has passed; the motions show it.
    label->setVisible(false);
    avatar.root->addChild(label, 20, "atlas");
    runNumberMotions(label, avatar.pattr[PixesAvatar::PATTR_DIR], delay, critical, cut);
}

// Runs one or two motions at once on the same label. critical and cut come from different hit
// kinds, so at most one of them is set, and the last rise runs for every number.
void AvatarFeedback::runNumberMotions(cocos2d::Label* label, int dir, int delay, bool critical, bool cut)
{
    using namespace cocos2d;
    const bool right = dir >= 4;
    if (critical) {
        const Vec2 raisedPlace = label->getPosition() + Vec2(0.0f, 60.0f);
        // Moved at once, not by an action, because rise reads the position when it is called. A
        // critical label at y 89 goes to 149, so the last rise is placed at 179 and ends at 249.
        label->setPosition(raisedPlace);
        // The critical motion's delay is in twenty-thousandths, as the game has always timed it.
        label->runAction(Sequence::create(
            DelayTime::create(float(delay) / 20000.0f), Show::create(),
            Spawn::create(EaseSineOut::create(MoveTo::create(1.0f, raisedPlace + Vec2(right ? 50.0f : 20.0f, 30.0f))),
                          Sequence::create(ScaleTo::create(0.15f, 1.7f), ScaleTo::create(0.1f, 1.0f), nullptr),
                          nullptr),
            DelayTime::create(0.7f), FadeOut::create(0.6f), RemoveSelf::create(), nullptr));
    }
    // Shown after the delay, placed lift higher, then 1.5 s of rising by
    // move and fading, and removed; the last one also runs the fade that
    // goes on from the start, as a FadeOut run just before it.
    auto rise = [label, delay](float lift, const Vec2& move, float fadeSeconds) {
        const Vec2 from = label->getPosition();
        // delay is in milliseconds here: 500 waits half a second.
        return NumberRise::create(float(delay) / 1000.0f, from + Vec2(0.0f, lift), from + move, fadeSeconds);
    };
    if (cut) label->runAction(rise(60.0f, Vec2(right ? -55.0f : 10.0f, 120.0f), 0.0f));
    label->runAction(rise(30.0f, Vec2(right ? -55.0f : 55.0f, 100.0f), critical || cut ? 2.0f : 1.3f));
}

bool AvatarFeedback::raised(PixesAvatar& avatar) { return avatar.bloodBar || avatar.NetAttr(ATTR_MOUNT).asInt() > 0; }

void AvatarFeedback::showMiss(PixesAvatar& avatar)
{
    if (!avatar.attached || !avatar.root) return;
    const Vec2 start = Vec2(24.0f, 8.0f) + Vec2(0.0f, raised(avatar) ? 10.0f : 5.0f);
    floatPicture(avatar, "fonts/miss.png", start, 30, 10.0f, 40.0f);
}

// Both rises are measured from start, not from each other: the revive picture goes to 50 above it
// in 0.4 s, then to 100 above it in another 0.4 s while fading. The caller must have checked
// avatar.root.
void AvatarFeedback::floatPicture(PixesAvatar& avatar, const char* path, const Vec2& start, int zOrder, float firstRise,
                                  float secondRise)
{
    using namespace cocos2d;
    Sprite* picture = Sprite::create(path);
    if (!picture) return;
    picture->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    picture->setPosition(start);
    avatar.root->addChild(picture, zOrder);
    picture->runAction(Sequence::create(
        EaseQuarticActionOut::create(MoveTo::create(0.4f, start + Vec2(0.0f, firstRise))),
        Spawn::create(EaseQuarticActionIn::create(MoveTo::create(0.4f, start + Vec2(0.0f, secondRise))),
                      FadeOut::create(0.4f), nullptr),
        RemoveSelf::create(), nullptr));
}
