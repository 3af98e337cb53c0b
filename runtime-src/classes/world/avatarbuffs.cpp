/*
 * Turns a ghost's buff records into changes on its avatar. handleBuffChange takes the opcode from
 * the stored record and the resource from the buff's definition, and offers the resource to
 * applyOwnResource first. Only a resource outside that table becomes a named effect, added for a
 * nonzero opcode and removed for 0. reapplyAll sends each stored record down the same path.
 */
#include "world/avatarbuffs.h"

#include "core/luaeventlistener.h"
#include "net/netclient.h"
#include "net/netghost.h"
#include "world/pixesavatar.h"

using cocos2d::Color3B;

namespace {
const cocos2d::Vec2 EFFECT_PLACE(24.0f, -16.0f);
constexpr int DEFAULT_PLAY_SPEED = 4;

// A missing key reads as 0, so callers that must tell absent from 0 have to look for the key
// themselves.
int intOf(const cocos2d::ValueMap& map, const char* key)
{
    const auto found = map.find(key);
    return found == map.end() ? 0 : found->second.asInt();
}
} // namespace

void AvatarBuffs::handleBuffChange(PixesAvatar& avatar, int buffId)
{
    // The stored record rather than NetClient::getBuffInfo, which gives
    // nothing for a buff going off: the off column must run too.
    const auto records = NetClient::getInstance()->getNetBuffs(avatar.NetAttr(NetGhost::ATTR_ID).asInt());
    const auto record = records.find(buffId);
    // A record without an opcode is skipped, because intOf would read it as 0 and switch the buff
    // off.
    if (record == records.end() || record->second.find("opcode") == record->second.end()) return;
    const int opcode = intOf(record->second, "opcode");

    const cocos2d::ValueMap def = NetClient::getInstance()->getBuffDef(buffId);
    const int defId = intOf(def, "id");
    // A definition without an id reads as 0 and stops here, as does one whose id is not the
    // requested buff.
    if (defId < 1 || defId != buffId) return;
    const auto effresValue = def.find("effres");
    // The same column is used twice: its text names the effect for adding and removing, its number
    // is the effect id and the table key.
    const std::string effresText = effresValue == def.end() ? std::string() : effresValue->second.asString();
    const int effres = intOf(def, "effres");
    if (applyOwnResource(avatar, effres, opcode)) return;
    if (effresText.empty() || effres <= 0) return;
    if (opcode == 0) {
        avatar.remEffect(effresText);
        return;
    }
    const int speed = intOf(def, "effect_play_speed");
    avatar.addEffect(effresText, effres, intOf(def, "efftype"), EFFECT_PLACE, 4, intOf(def, "effect_play_num"),
                     speed == 0 ? DEFAULT_PLAY_SPEED : speed, false);
}

bool AvatarBuffs::applyOwnResource(PixesAvatar& avatar, int effres, int opcode)
{
    // The two differ for a negative opcode: -1 applies the tint or opacity but leaves the flag
    // false.
    const bool on = opcode != 0;
    const bool flag = opcode >= 1;
    // Tints do not stack: the latest change decides the colour, and white is the untinted state.
    auto tint = [&avatar, on](const Color3B& colour) { avatar.setColor(on ? colour : Color3B::WHITE); };
    switch (effres) {
    case 88000:
        tint(Color3B(0, 255, 0));
        break;
    case 88001:
    case 88016:
        tint(Color3B(255, 0, 0));
        break;
    case 88002:
        // The blood bar's tick reads this flag to hide avatars other than the own one.
        avatar.stealthBuff = flag;
        avatar.setOpacity(on ? 130 : 255);
        break;
    case 88003:
        avatar.opaqueBuff = flag;
        // Opacity goes to full both on and off; only the flag tells the two apart.
        avatar.setOpacity(255);
        break;
    case 88004:
    case 88011:
        avatar.lockBuff = flag;
        break;
    case 88005:
        avatar.lockBuff = flag;
        tint(Color3B(85, 107, 47));
        break;
    case 88007:
        tint(Color3B(0, 0, 0));
        break;
    case 88012:
        // Going off it turns red, not white, as the game has always shown it.
        avatar.setColor(on ? Color3B(255, 255, 0) : Color3B(255, 0, 0));
        break;
    case 88013:
        avatar.lockBuff = flag;
        tint(Color3B(60, 179, 113));
        break;
    case 88024:
        tint(Color3B(30, 144, 255));
        break;
    default:
        // False sends the caller on to the named effect.
        return false;
    }
    return true;
}

void AvatarBuffs::reapplyAll(PixesAvatar& avatar)
{
    for (const auto& buff : NetClient::getInstance()->getNetBuffs(avatar.NetAttr(NetGhost::ATTR_ID).asInt())) {
        auto found = buff.second.find("buffid");
        // A record without a buffid is passed as 0, which the id test in handleBuffChange refuses.
        avatar.handleBuffChange(found == buff.second.end() ? 0 : found->second.asInt());
    }
}

void AvatarBuffs::addEffect(PixesAvatar& avatar, const std::string& name, int effectId, int zOrder,
                            cocos2d::Vec2 position, uint16_t dir, int loops, int delay, bool additive)
{
    if (!avatar.attached || !avatar.root) return;
    // Only looping effects are listed by name; a finite one removes itself when done.
    cocos2d::Sprite* sprite =
        avatar.effects.add(avatar.root, name, effectId, zOrder, position, dir, loops, delay, additive, additive, false);
    // The read may run script code that detaches the avatar, and the effect with it.
    if (sprite && LuaEventListener::getGlobalValue("G_ShieldTitle").asInt() > 0 && avatar.attached) {
        // The effect is still made through avatar.effects and only hidden.
        sprite->setVisible(false);
    }
}
