/*
 * Works out nine look numbers from a ghost record and a few script globals, and builds picture
 * paths from part folders. The record is read first and the display switches then overwrite single
 * entries, so a switch wins over the record. Nothing is kept between calls: a changed switch or
 * texture load counts from the next choose on.
 */
#include "world/avatarlook.h"

#include "assets/cachemanager.h"
#include "core/luaeventlistener.h"
#include "net/netghost.h"
#include "world/pixesavatar.h"
#include "world/scenegame.h"

namespace {
// Parts 0 to 8 read these record attributes; part 4 has none.
constexpr int16_t kLookAttr[9] = {2, 3, 4, 5, -1, 55, 56, 57, 58};

int globalInt(const char* name) { return LuaEventListener::getGlobalValue(name).asInt(); }
} // namespace

const char* const AvatarLook::kPartFolders[9] = {
    "cloth/", "weapon/", "mount/", "wing/", "shadow/", "vesk/douli/", "vesk/zuoshoudun/", "vesk/emo/", "vesk/tuteng/",
};

bool AvatarLook::simplifiedMonsters()
{
    if (globalInt("G_MonPerformanceModel") > 0) return true;
    const unsigned limit = static_cast<unsigned>(SceneGame::cacheLimit);
    // A limit of 0 settles the answer before the texture memory is asked for.
    return limit != 0 && CacheManager::getInstance()->getTextureMem() > float(limit);
}

std::array<int64_t, 9> AvatarLook::choose(const PixesGhost& ghost)
{
    std::array<int64_t, 9> looks{};
    for (int part = 0; part < 9; ++part) {
        if (kLookAttr[part] >= 0) looks[size_t(part)] = ghost.NetAttr(uint16_t(kLookAttr[part])).asInt();
    }
    const int type = ghost.getType();
    const bool player = type == GHOST_TYPE_PLAYER || type == GHOST_TYPE_MAIN_PLAYER;
    // The transform is tested first, so a transformed player keeps weapon 50999 even while
    // G_RoleSimple is on. Part 2 keeps the record's look in both branches, and part 7 keeps it
    // only in the simple one.
    if (player && looks[1] == TRANSFORM_WEAPON) {
        looks[0] = globalInt("G_show_BianShenRole");
        for (int part : {3, 5, 6, 7, 8}) looks[size_t(part)] = 0;
    } else if (player && globalInt("G_RoleSimple") > 0) {
        looks[0] = 20000;
        looks[1] = 59997;
        looks[5] = 40402;
        for (int part : {3, 6, 8}) looks[size_t(part)] = 0;
    }
    if (type == GHOST_TYPE_MONSTER) {
        if (simplifiedMonsters()) looks[0] = PixesAvatar::CREATURE_LOOK;
        looks[1] = 0;
    }
    return looks;
}

std::string AvatarLook::filePath(int part, int64_t fileId)
{
    // The part is not range-checked and must be 0 to 8; filePath(1, 50999) gives
    // "weapon/50999.png".
    return std::string(kPartFolders[part]) + std::to_string(fileId) + ".png";
}

const char* AvatarLook::missingPicture(int type)
{
    switch (type) {
    case GHOST_TYPE_PLAYER:
    case GHOST_TYPE_MAIN_PLAYER:
        return "picicon/none_player.png";
    case GHOST_TYPE_MONSTER:
        return "picicon/none_boss.png";
    case GHOST_TYPE_NPC:
        return "picicon/none_npc.png";
    default:
        return nullptr;
    }
}
