// The committed script author's reference must say what the client
// registers: it is regenerated from a registered Lua state and compared.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bindings/manual/lua_utilex.h"
#include "luatestsupport.h"
#include "scriptapidoc.h"
#include "scripting/lua/cclua.h"

namespace {

class ScriptApiDocTest : public ::testing::Test, protected testsupport::LuaTestState {
protected:
    void SetUp() override
    {
        attach();
        ScriptApiDoc::registerScriptInterface(L);
    }
    void TearDown() override { detach(); }

    static std::string apiList() { return std::string(QUENMAR_SOURCE_DIR) + "/tests/bindings/script-api.tsv"; }
    std::string generated() { return ScriptApiDoc::write(L, apiList()); }
    std::vector<std::string> undescribed() { return ScriptApiDoc::undescribed(L, apiList()); }

    static bool mentions(const std::vector<std::string>& problems, const std::string& text)
    {
        for (const std::string& p : problems) {
            if (p.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // The reference's line of a function in the class's table.
    static std::string rowOf(const std::string& text, const std::string& cls, const std::string& function)
    {
        const size_t at = text.find("### " + cls + "\n");
        if (at == std::string::npos) return "";
        const size_t row = text.find("| `" + function + "` |", at);
        if (row == std::string::npos || row > text.find("\n### ", at + 4)) return "";
        return text.substr(row, text.find('\n', row) - row);
    }
};

// A class of the test's own, registered with the kit like the engine's.
struct DocProbe : cocos2d::Ref {
    void one(int) {}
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

TEST_F(ScriptApiDocTest, EveryClassAndFunctionSaysWhatItDoes)
{
    for (const std::string& problem : undescribed()) ADD_FAILURE() << problem;
    const std::string text = generated();
    EXPECT_NE(std::string::npos, rowOf(text, "cc.PixesMainAvatar", "findingTouchMove").find("map pixels"));
    EXPECT_NE(std::string::npos, rowOf(text, "cc.Touch", "getLocation").find("view points"));
    EXPECT_NE(std::string::npos, text.find("### UtilEx\n\nFile helpers"));
}

TEST_F(ScriptApiDocTest, EngineRowsShowTheWordsOfTheirNativeCalls)
{
    const std::string text = generated();
    // Overloads, a pair of results, a default, an array of objects, a rest list.
    EXPECT_NE(std::string::npos, rowOf(text, "cc.Node", "setPosition").find("vec2<br>or "));
    EXPECT_NE(std::string::npos, rowOf(text, "cc.Node", "getPosition").find("| number, number |"));
    EXPECT_NE(std::string::npos, rowOf(text, "cc.Node", "removeChild").find("child: cc.Node, cleanup: bool = true"));
    EXPECT_NE(std::string::npos, rowOf(text, "cc.Node", "getChildren").find("table of cc.Node"));
    EXPECT_NE(std::string::npos, rowOf(text, "cc.Sequence", "create").find("actions: cc.FiniteTimeAction..."));
    EXPECT_NE(std::string::npos, rowOf(text, "cc.Node", "create").find("| static |  | cc.Node |"));
}

TEST_F(ScriptApiDocTest, ARowWithoutTextOrWithNamesThatDoNotFitIsReported)
{
    lua_getglobal(L, "_G");
    {
        cocos2d::LuaModule cc(L, "cc");
        cocos2d::LuaClass<DocProbe>(L, "DocProbe", "cc.DocProbe", "cc.Ref")
            .method("one", &DocProbe::one)
            .method("two", &DocProbe::one, cocos2d::LuaDoc("a, b", "Takes one argument, not two."));
    }
    lua_pop(L, 1);
    const std::vector<std::string> problems = undescribed();
    EXPECT_TRUE(mentions(problems, "cc.DocProbe has no sentence"));
    EXPECT_TRUE(mentions(problems, "cc.DocProbe:one has no text"));
    EXPECT_TRUE(mentions(problems, "cc.DocProbe:two has argument names that do not fit"));
    EXPECT_FALSE(mentions(problems, "cc.DocProbe:two has no text"));
}

TEST_F(ScriptApiDocTest, AHandWrittenRowMustDeclareTheWordsOfTheApiList)
{
    cocos2d::LuaBindingCatalog::addDeclaredRow("UtilEx", "getTempFile", "static", "path:int", "string", "A text.");
    EXPECT_TRUE(mentions(undescribed(), "UtilEx:getTempFile declares words the API list does not give"));
    register_UtilEx(L); // the real declaration again, for the tests after this one
    EXPECT_FALSE(mentions(undescribed(), "UtilEx:getTempFile"));
}

TEST_F(ScriptApiDocTest, AnUnreadableApiListGivesNothing)
{
    EXPECT_EQ("", ScriptApiDoc::write(L, std::string(QUENMAR_SOURCE_DIR) + "/tests/bindings/no-such-list.tsv"));
}

} // namespace
