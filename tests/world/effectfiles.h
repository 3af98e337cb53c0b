#pragma once
// Effect files for the world tests, written into a temporary folder that the
// test makes the resource root: frame tables (plists of eight directions),
// effect and sound records, and pictures marked as downloaded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/binmanager.h"
#include "assets/cachemanager.h"
#include "assets/downmanager.h"
#include "cocos2d.h"
#include "tempfolder.h"
#include "tilepicturewriter.h"

namespace worldtest {

// Which of the effects first, first + 1, ... the last drawn frame showed
// (their ".png" pictures): the effect's place as a digit when drawn, "-" when
// not.
inline std::string drawnEffects(const cocos2d::Director* director, int first, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        const std::string key = "effect/" + std::to_string((first + i) * 100) + ".png";
        bool found = false;
        for (const auto& record : director->getRenderer()->getRecords()) {
            found = found || record.textureKey.find(key) != std::string::npos;
        }
        out += found ? char('0' + i) : '-';
    }
    return out;
}

class EffectFiles {
protected:
    // Frames of the plist tables, pixels of one frame.
    static constexpr int FRAMES = 10;
    static constexpr int CELL = 4;

    // A frame table plist for file id: eight directions of frames frames;
    // frame f of direction d lies at (f, d) cells in the sheet, so the shown
    // rectangle tells both.
    void writeTable(int fileId, int frameCount = FRAMES)
    {
        std::string frames;
        auto integer = [](const char* key, int v) {
            return "<key>" + std::string(key) + "</key><integer>" + std::to_string(v) + "</integer>";
        };
        for (int d = 0; d < 8; ++d) {
            for (int f = 0; f < frameCount; ++f) {
                frames += "<key>" + std::to_string(d * 10000 + f) + "</key><dict>" + integer("x", f * CELL) +
                          integer("y", d * CELL) + integer("width", CELL) + integer("height", CELL) +
                          integer("offsetX", 0) + integer("offsetY", 0) + integer("originalWidth", CELL) +
                          integer("originalHeight", CELL) + "</dict>";
            }
        }
        const std::string stem = "effect/" + std::to_string(fileId);
        testsupport::writeFile(
            files / (stem + ".plist"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>frames</key>"
            "<dict>" +
                frames +
                "</dict><key>metadata</key><dict><key>format</key><integer>0</integer></dict>"
                "</dict></plist>");
        BinManager::getInstance()->loadPlist(4, stem);
        ASSERT_NE(nullptr, BinManager::getInstance()->getFrameData(4, fileId));
    }

    // The picture of file id in the given form (".jpg" or ".png"); cached
    // when asked, so an effect gets it inside attach.
    void writePicture(int fileId, const std::string& ext, bool cached = true)
    {
        const std::string path = "effect/" + std::to_string(fileId) + ext;
        ASSERT_TRUE(TilePictureWriter::writeJpeg(files / path, FRAMES * CELL, 8 * CELL, 200, 100, 50));
        DownManager::getInstance()->setDownLoadState(path, 4);
        if (cached) {
            ASSERT_NE(nullptr, CacheManager::getInstance()->loadImage(path));
        }
    }

    // Effect id: record "id,0,ticks,steps..." with an optional sound line,
    // its frame table of one frame per step and a cached ".png".
    void addEffect(int effectId, int ticks, const std::vector<int>& steps, const std::string& sound = "",
                   int soundTick = 0, bool picture = true)
    {
        std::string line = std::to_string(effectId) + ",0," + std::to_string(ticks);
        for (int step : steps) line += "," + std::to_string(step);
        BinManager::getInstance()->loadEffectText(line, false);
        if (!sound.empty()) {
            BinManager::getInstance()->loadSoundText(std::to_string(effectId) + "," + sound + "," +
                                                     std::to_string(soundTick));
        }
        writeTable(effectId * 100, int(steps.size()));
        if (picture) writePicture(effectId * 100, ".png");
    }

    static std::vector<int> sequence(int count)
    {
        std::vector<int> out;
        for (int i = 0; i < count; ++i) out.push_back(i);
        return out;
    }

    testsupport::TempFolder files{"quenmar-effects"};
};

} // namespace worldtest
