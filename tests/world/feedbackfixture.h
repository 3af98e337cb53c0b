#pragma once
// Avatar tests with the label and feedback art: the avatar fixture plus a
// scratch folder, written by the test, holding the bitmap fonts (one digit
// page shared by every .fnt), the revive, status, critical, cut and miss
// pictures and the blood-bar pictures, and recording versions of the script
// functions the labels and the bar call.

#include <algorithm>
#include <string>
#include <vector>

#include "avatarfixture.h"
#include "feedbackart.h"
#include "ui/loadingbar.h"

namespace worldtest {

class FeedbackTest : public AvatarTest {
protected:
    static inline const std::vector<std::string> kFonts = {
        "reduce", "add", "baoji", "qiege", "pojia", "zhenyao", "beigong", "pyqiegesj", "longyan", "tianhuo", "zhansha"};
    static inline const std::vector<std::string> kPictures = {
        "fonts/baoji.png",  "fonts/qiege.png",      "fonts/fuhuo.png",         "fonts/tipo.png",
        "fonts/fuchou.png", "fonts/shenyu.png",     "fonts/xiaohun.png",       "fonts/eyun.png",
        "fonts/miss.png",   "picicon/blood_me.png", "picicon/blood_other.png", "picicon/blood_normal.png"};

    void SetUp() override
    {
        AvatarTest::SetUp();
        for (const std::string& font : kFonts) writeFont("fonts/" + font + ".fnt");
        ASSERT_TRUE(picture("fonts/digits.png", 128, 16));
        for (const std::string& path : kPictures) ASSERT_TRUE(picture(path, 16, 8));
        ASSERT_TRUE(picture("picicon/blood_normal_bg.png", 60, 8));
        cocos2d::FileUtils::getInstance()->addSearchPath(art.path(), true);
        for (const char* name : {"show_ghost_vesk_hp", "set_blood_pos", "show_npc_flags", "show_player_title",
                                 "show_ghost_name", "set_relive_time", "show_monster_title"}) {
            recordCalls(name);
        }
    }

    void TearDown() override
    {
        for (const char* name : {"G_Nmameyc", "G_CloseQiegeTips", "G_ShieldTitle"}) run(std::string(name) + " = nil");
        AvatarTest::TearDown();
    }

    // One record attribute for addAvatar.
    template <typename T>
    static std::pair<int16_t, cocos2d::Value> attr(int16_t id, T value)
    {
        return {id, cocos2d::Value(value)};
    }

    bool picture(const std::string& relative, int width, int height)
    {
        return writeWhitePicture(art / relative, width, height);
    }

    void writeFont(const std::string& relative) { writeDigitFont(art / relative); }

    // Children of the avatar's root sprite with this node name.
    static std::vector<cocos2d::Node*> rootChildren(PixesAvatar* avatar, const std::string& name)
    {
        std::vector<cocos2d::Node*> out;
        for (cocos2d::Node* child : avatar->getSprite()->getChildren()) {
            if (child->getName() == name) out.push_back(child);
        }
        return out;
    }

    // The floating number labels on the root.
    static std::vector<cocos2d::Label*> numbers(PixesAvatar* avatar)
    {
        std::vector<cocos2d::Label*> out;
        for (cocos2d::Node* node : rootChildren(avatar, "atlas")) out.push_back(static_cast<cocos2d::Label*>(node));
        return out;
    }

    // Sprites on the root showing the picture, by its path relative to the art folder.
    std::vector<cocos2d::Sprite*> pictures(PixesAvatar* avatar, const std::string& relative) const
    {
        std::vector<cocos2d::Sprite*> out;
        for (cocos2d::Node* child : avatar->getSprite()->getChildren()) {
            auto* sprite = dynamic_cast<cocos2d::Sprite*>(child);
            if (!sprite || !sprite->getTexture()) continue;
            const std::string& key = sprite->getTexture()->getPath();
            if (key.size() >= relative.size() &&
                key.compare(key.size() - relative.size(), relative.size(), relative) == 0) {
                out.push_back(sprite);
            }
        }
        return out;
    }

    // The largest scale the node takes over frames of 0.01 s.
    float largestScale(cocos2d::Node* node, int frames)
    {
        float largest = node->getScale();
        for (int i = 0; i < frames; ++i) {
            frame(0.01f);
            largest = std::max(largest, node->getScale());
        }
        return largest;
    }

    static cocos2d::Node* bloodBar(PixesAvatar* avatar) { return avatar->getSprite()->getChildByName("blood_bg"); }

    // The HP bar's percentage; -1 without a bar.
    static float hpPercent(PixesAvatar* avatar)
    {
        cocos2d::Node* bar = bloodBar(avatar);
        if (!bar) return -1.0f;
        for (cocos2d::Node* child : bar->getChildren()) {
            if (auto* loading = dynamic_cast<cocos2d::ui::LoadingBar*>(child)) return loading->getPercent();
        }
        return -1.0f;
    }

    static cocos2d::Label* nameLabel(PixesAvatar* avatar)
    {
        cocos2d::Sprite* holder = avatar->getNameSprite();
        return holder ? static_cast<cocos2d::Label*>(holder->getChildByName("mNameLabel")) : nullptr;
    }

    static cocos2d::Label* guildLabel(PixesAvatar* avatar)
    {
        cocos2d::Sprite* holder = avatar->getNameSprite();
        return holder ? static_cast<cocos2d::Label*>(holder->getChildByName("mGuildLabel")) : nullptr;
    }

    testsupport::TempFolder art{"quenmar-feedback-art"};
};

} // namespace worldtest
