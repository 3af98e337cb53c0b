// The README's smallest game script in a project folder made as the README
// says (scripts/new-project), played headless against the loopback game
// server without a resource server: the folder alone holds what the script
// asks for, so the avatars are drawn with their bodies, and the log names
// each missing script function once instead of burying the run.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>

#include "democlient.h"
#include "demomap.h"

using namespace demotest;
using cocos2d::Renderer;
using loopback::DemoSession;

namespace {

const std::string kSourceDir = std::string(QUENMAR_SOURCE_DIR) + "/";

// The README's smallest game script: its indented block that begins with
// loading the frame tables.
std::string smallestScriptOfTheReadme()
{
    std::ifstream in(kSourceDir + "README.md");
    std::string line, script;
    while (std::getline(in, line)) {
        const bool code = line.rfind("    ", 0) == 0;
        if (script.empty() && code && line.find("BinManager") != std::string::npos) {
            script = line.substr(4) + "\n";
        } else if (!script.empty()) {
            if (!code) break;
            script += line.substr(4) + "\n";
        }
    }
    return script;
}

class ReadmeProject : public DemoClient {
protected:
    void SetUp() override
    {
        const std::string command = "BUILD_DIR='" + std::string(QUENMAR_BINARY_DIR) + "' '" + kSourceDir +
                                    "scripts/new-project' '" + project() + "' >'" + (folder / "made.txt") + "' 2>&1";
        ASSERT_EQ(0, std::system(command.c_str())) << testsupport::readFile(folder / "made.txt");
        script = smallestScriptOfTheReadme();
        ASSERT_NE("", script) << "no smallest game script in the README";
        ASSERT_EQ(script, testsupport::readFile(project() + "src/main.lua"))
            << "scripts/new-project does not write the README's script";
        DemoClient::SetUp();
        // As scripts/run -workdir runs it: no resource server.
        ResourceFetcher::setBaseUrl("");
    }

    // The one change to the script: the loopback server listens on a free port, not 7000.
    void prepareProject() override
    {
        const std::string ported = std::regex_replace(script, std::regex("\"127\\.0\\.0\\.1\", 7000"),
                                                      "\"127.0.0.1\", " + std::to_string(game.port()));
        ASSERT_NE(script, ported);
        testsupport::writeFile(project() + "src/main.lua", ported);
    }

    std::string project() const { return folder / "mygame/"; }
    std::string projectDir() const override { return project(); }

    testsupport::TempFolder folder{"quenmar-readme"};
    std::string script;
};

TEST_F(ReadmeProject, TheSmallestScriptShowsTheAvatarsWithTheirBodies)
{
    ASSERT_TRUE(stepUntil([&] { return printedLine("connected"); })) << printed();
    ASSERT_FALSE(printedLine("no server"));
    ASSERT_TRUE(stepUntil([&] { return own() != nullptr && groundCoversTheView(lastFrame()); })) << printed();

    // The own avatar and the monsters near it, each with its body sheet.
    const auto bodiesDrawn = [&] {
        if (!ownAvatarCentred(lastFrame())) return false;
        int monsters = 0;
        for (const DemoSession::Monster& m : DemoSession::monsters()) {
            PixesGhost* ghost = ghosts()->getPixesGhostByID(int(m.id));
            if (!ghost) continue;
            const auto mine = lastFrame().under(ghost->getSprite());
            const std::string body = "cloth/" + std::to_string(m.look);
            monsters += std::any_of(mine.begin(), mine.end(), [&](const Renderer::Record& r) {
                return r.textureKey.find(body) != std::string::npos;
            });
        }
        return monsters >= 5;
    };
    EXPECT_TRUE(stepUntil(bodiesDrawn, 10)) << printed();
    // A walk of several steps, each of which raises event 6, which the
    // script does not bind.
    own()->startAutoMoveToPos(DemoMap::START_X - 4, DemoMap::START_Y + 6, 2);
    frames(600);

    // Nothing is missing that the folder should hold, and what the script
    // leaves out (the functions called by name, event 6) is said once each.
    EXPECT_FALSE(printedLine("BinManager::loadBiz")) << printed();
    EXPECT_FALSE(printedLine("file not found")) << printed();
    EXPECT_FALSE(printedLine("no resource server address")) << printed();
    EXPECT_TRUE(printedLine("script event 6 (a player's walk or run step)")) << printed();
    std::map<std::string, int> counts;
    for (const std::string& line : log.lines()) ++counts[line];
    for (const auto& [line, count] : counts) EXPECT_LE(count, 3) << line;
}

} // namespace
