/*
 * Runs isSafeRelative over a table of accepted and refused paths, then checks that join glues an
 * accepted path to its folder but returns an empty string for a refused one and logs it under the
 * caller's name.
 */
#include <gtest/gtest.h>

#include <string>

#include "assets/pathcheck.h"
#include "logcapture.h"

TEST(PathCheck, RefusesEveryPathThatCouldLeaveTheFolder)
{
    struct Case {
        std::string path;
        bool safe;
    };
    // The case with a NUL byte states its length, 5, because a bare literal would end at a/b, an
    // ordinary relative path.
    const Case cases[] = {
        {"cloth/501.png", true},
        {"map/1001/tile_3.jpg", true},
        {"a..b/c.png", true},  // dots inside a name are not a parent step
        {"...", true},
        {std::string("\xe5\x9c\xb0\xe5\x9b\xbe/1.png"), true},  // UTF-8 names pass
        {"", false},
        {"/etc/passwd", false},
        {"\\windows\\x.png", false},
        {"C:/x.png", false},
        {"c:x.png", false},
        {"..", false},
        {"../x.png", false},
        {"a/../../x.png", false},
        {"a\\..\\x.png", false},
        {"a/..", false},
        {"a/b\n.png", false},
        {std::string("a/b\0c", 5), false},
        {"a/\x7f.png", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.safe, PathCheck::isSafeRelative(c.path)) << "path: " << c.path;
}

TEST(PathCheck, JoinGivesNothingForARefusedPathAndSaysWho)
{
    testsupport::LogCapture log;
    EXPECT_EQ("/w/nds/a/b.png", PathCheck::join("/w/nds/", "a/b.png", "Caller::call"));
    EXPECT_EQ("", PathCheck::join("/w/nds/", "../b.png", "Caller::call"));
    EXPECT_TRUE(log.contains("Caller::call refused path:../b.png"));
}
