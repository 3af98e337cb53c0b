// demodata: writes the demo's artwork and data.
//   demodata <res folder> <http folder>
// The res folder gets what the client finds locally (avatar and effect
// sheets with their frame and text tables, icons, bars, fonts, a sound); the
// http folder what the loopback HTTP server serves, so the client fetches it
// on demand (the map file, its ground tiles and its minimap). Every picture
// is drawn here; nothing is copied from elsewhere.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "avatarartist.h"
#include "bytesfile.h"
#include "demoids.h"
#include "effectartist.h"
#include "fontartist.h"
#include "frametablewriter.h"
#include "iconartist.h"
#include "mapartist.h"
#include "soundwriter.h"

namespace {

// The body tables' text companions: creatures have a cast action (so they
// cast rather than attack when they use a skill); no file folds directions.
bool writeActionTables(const std::string& res)
{
    std::string action;
    for (int look : {demo::LOOK_SLIME, demo::LOOK_BEETLE, demo::LOOK_WISP}) {
        action += std::to_string(look * 100 + 5) + ",0," + std::to_string(AvatarArtist::framesOf(5));
        for (int frame = 0; frame < AvatarArtist::framesOf(5); ++frame) action += "," + std::to_string(frame);
        action += "\n";
    }
    return BytesFile::write(res + "/biz/action.diz", action) && BytesFile::write(res + "/biz/simple.diz", "") &&
           BytesFile::write(res + "/biz/idle.diz", "") && BytesFile::write(res + "/biz/prepare.diz", "");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: demodata <res folder> <http folder>\n");
        return 2;
    }
    const std::string res = argv[1], http = argv[2];
    std::error_code error;
    std::filesystem::create_directories(res + "/biz", error);
    std::filesystem::create_directories(http, error);
    if (error) {
        std::fprintf(stderr, "demodata: cannot create %s or %s: %s\n", res.c_str(), http.c_str(),
                     error.message().c_str());
        return 1;
    }
    FrameTableWriter cloth, effects;
    const bool ok = AvatarArtist::write(res, cloth) && cloth.writeTo(res + "/" + demo::CLOTH_TABLE) &&
                    EffectArtist::write(res, effects) && effects.writeTo(res + "/" + demo::EFFECT_TABLE) &&
                    writeActionTables(res) && IconArtist::write(res) && FontArtist::write(res) &&
                    MapArtist::writeLocal(res) && SoundWriter::writeHit(res + "/sound/" + demo::HIT_SOUND) &&
                    MapArtist::writeServed(http);
    if (!ok) {
        std::fprintf(stderr, "demodata: writing into %s and %s failed\n", res.c_str(), http.c_str());
        return 1;
    }
    return 0;
}
