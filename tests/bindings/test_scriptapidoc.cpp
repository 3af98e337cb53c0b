// The committed script author's reference must say what the client
// registers: it is regenerated from a registered Lua state and compared.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "luatestsupport.h"
#include "scriptapidoc.h"

namespace {

class ScriptApiDocTest : public ::testing::Test, protected testsupport::LuaTestState {
protected:
    void SetUp() override
    {
        attach();
        ScriptApiDoc::registerScriptInterface(L);
    }
    void TearDown() override { detach(); }

    std::string generated()
    {
        return ScriptApiDoc::write(L, std::string(QUENMAR_SOURCE_DIR) + "/tests/bindings/script-api.tsv");
    }
};

TEST_F(ScriptApiDocTest, CommittedReferenceMatchesTheRegisteredClasses)
{
    std::ifstream in(std::string(QUENMAR_SOURCE_DIR) + "/docs/script-api.md", std::ios::binary);
    std::ostringstream committed;
    committed << in.rdbuf();
    const std::string fresh = generated();
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(committed.str() == fresh) << "docs/script-api.md is stale (or missing): regenerate it with `"
                                          << ScriptApiDoc::REGENERATE << "` and commit it";
}

TEST_F(ScriptApiDocTest, ListsRegisteredFunctionsWithTheirArgumentsAndOnlyThose)
{
    const std::string text = generated();
    // A registered class with its base, an argument with its default, a result.
    EXPECT_NE(std::string::npos, text.find("### cc.ByteArray")) << text.substr(0, 2000);
    EXPECT_NE(std::string::npos, text.find(" = ")) << "no default shown";
    EXPECT_NE(std::string::npos, text.find("### UtilEx"));
    // A class removed from the state disappears from the reference.
    run("cc.ByteArray = nil");
    EXPECT_EQ(std::string::npos, generated().find("### cc.ByteArray"));
}

TEST_F(ScriptApiDocTest, AnUnreadableApiListGivesNothing)
{
    EXPECT_EQ("", ScriptApiDoc::write(L, std::string(QUENMAR_SOURCE_DIR) + "/tests/bindings/no-such-list.tsv"));
}

} // namespace
