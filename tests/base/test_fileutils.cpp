/*
 * Checks FileUtils against real files: path lookup, folder and file operations, whole-file reads
 * and writes, property lists and the chunk decoder. The object under test is one shared instance,
 * so the fixture points its root, writable path and search paths at a fresh temporary folder and
 * puts the old values back afterwards. Cases create files with put and then ask for them by
 * relative or absolute name.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "cocos2d.h"
#include "logcapture.h"

using namespace cocos2d;
namespace fs = std::filesystem;

namespace {

// A fresh folder under /tmp used as resource root and writable path; the
// FileUtils settings are restored afterwards.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/fileutils_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = std::string(pattern) + "/";
        fu = FileUtils::getInstance();
        // The old settings are read before the setters below overwrite them; TearDown has no other
        // source for them.
        savedRoot = fu->getDefaultResourceRootPath();
        savedWritable = fu->getWritablePath();
        savedSearch = fu->getSearchPaths();
        fu->setDefaultResourceRootPath(dir + "root");
        fu->setWritablePath(dir + "w");
        fu->setSearchPaths({});
    }

    void TearDown() override
    {
        fu->setDefaultResourceRootPath(savedRoot);
        fu->setWritablePath(savedWritable);
        fu->setSearchPaths(savedSearch);
        // With an error_code, remove_all reports trouble without throwing, so a failed cleanup
        // cannot abort the run.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Writes a file below the temp folder, making its folders.
    std::string put(const std::string& rel, const std::string& content = "x")
    {
        std::string path = dir + rel;
        fs::create_directories(fs::path(path).parent_path());
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    FileUtils* fu = nullptr;
    std::string dir;
    std::string savedRoot, savedWritable;
    std::vector<std::string> savedSearch;
};

} // namespace

TEST_F(FileUtilsTest, RootAndWritablePathGetTrailingSlash)
{
    EXPECT_EQ(fu->getDefaultResourceRootPath(), dir + "root/");
    EXPECT_EQ(fu->getWritablePath(), dir + "w/");
    fu->setWritablePath(dir + "already/");
    EXPECT_EQ(fu->getWritablePath(), dir + "already/");
}

TEST_F(FileUtilsTest, SearchPathsAreKeptVerbatimAndUsedAsGiven)
{
    std::string w = fu->getWritablePath();
    // The writable path already ends in a slash, and so does u. Adding "/res/" therefore gives a
    // double slash on purpose, to show that entries are not normalised.
    std::string u = w + "update/";
    std::vector<std::string> paths{w, u, u + "/res/", u + "/src/", "res/"};
    fu->setSearchPaths(paths);
    EXPECT_EQ(fu->getSearchPaths(), paths);

    put("w/update/res/ui/a.png");
    // The double slash from the search path survives in the result: the entry and the file name
    // are simply joined.
    EXPECT_EQ(fu->fullPathForFilename("ui/a.png"), dir + "w/update//res/ui/a.png");

    // Relative entries resolve against the resource root.
    put("root/res/b.png");
    EXPECT_EQ(fu->fullPathForFilename("b.png"), dir + "root/res/b.png");

    // true puts the path first and false puts it last. From here on front/b.png hides the b.png
    // under root/res.
    fu->addSearchPath(dir + "front", true);
    fu->addSearchPath("back", false);
    paths.insert(paths.begin(), dir + "front");
    paths.push_back("back");
    EXPECT_EQ(fu->getSearchPaths(), paths);
    put("front/b.png");
    EXPECT_EQ(fu->fullPathForFilename("b.png"), dir + "front/b.png");
}

// The root acts as a fallback behind the search paths: a file in w/ wins as soon as it exists,
// though the same name was found in the root a moment before.
TEST_F(FileUtilsTest, ResourceRootIsTriedLast)
{
    fu->setSearchPaths({dir + "w/"});
    put("root/main.lua");
    EXPECT_EQ(fu->fullPathForFilename("main.lua"), dir + "root/main.lua");
    put("w/main.lua");
    EXPECT_EQ(fu->fullPathForFilename("main.lua"), dir + "w/main.lua");
    // Also with no search paths at all.
    fu->setSearchPaths({});
    EXPECT_EQ(fu->fullPathForFilename("main.lua"), dir + "root/main.lua");
}

// Neither a miss nor a hit may be remembered. The same name is looked up before the file exists,
// while it exists and after its removal, and the answer has to change each time.
TEST_F(FileUtilsTest, LookupsFollowTheFileSystem)
{
    fu->setSearchPaths({dir + "w/"});
    EXPECT_EQ(fu->fullPathForFilename("late.txt"), "");
    EXPECT_FALSE(fu->isFileExist("late.txt"));
    std::string path = put("w/late.txt");
    EXPECT_TRUE(fu->isFileExist("late.txt"));
    EXPECT_EQ(fu->fullPathForFilename("late.txt"), path);
    std::remove(path.c_str());
    EXPECT_FALSE(fu->isFileExist("late.txt"));
    EXPECT_EQ(fu->fullPathForFilename("late.txt"), "");
}

TEST_F(FileUtilsTest, AbsolutePathsAndFolders)
{
    std::string file = put("root/sub/f.txt");
    EXPECT_TRUE(fu->isAbsolutePath(file));
    EXPECT_FALSE(fu->isAbsolutePath("sub/f.txt"));
    // An absolute name comes back unchanged even when no such file exists, so a non-empty result
    // does not prove existence; isFileExist does. A relative miss gives an empty string.
    EXPECT_EQ(fu->fullPathForFilename(dir + "nowhere.txt"), dir + "nowhere.txt");
    EXPECT_TRUE(fu->isFileExist(file));
    EXPECT_FALSE(fu->isFileExist(dir + "nowhere.txt"));
    EXPECT_FALSE(fu->isFileExist("sub"));  // a folder is not a file
    EXPECT_FALSE(fu->isFileExist(""));
    EXPECT_TRUE(fu->isDirectoryExist("sub"));
    EXPECT_TRUE(fu->isDirectoryExist(dir + "root/sub/"));
    EXPECT_FALSE(fu->isDirectoryExist("sub/f.txt"));
    // put writes the single character "x" by default, hence 1. A missing file gives -1, which
    // keeps it apart from an empty one.
    EXPECT_EQ(fu->getFileSize("sub/f.txt"), 1);
    EXPECT_EQ(fu->getFileSize("sub/none.txt"), -1);
}

TEST_F(FileUtilsTest, CreateDirectoryMakesParents)
{
    EXPECT_TRUE(fu->createDirectory(dir + "a/b/c"));
    EXPECT_TRUE(fs::is_directory(dir + "a/b/c"));
    EXPECT_TRUE(fu->createDirectory(dir + "a/b/c/"));  // exists already
    // A plain file stands where a folder is needed, so blocker/x cannot be made.
    put("blocker");
    testsupport::LogCapture logs;
    EXPECT_FALSE(fu->createDirectory(dir + "blocker/x"));
    EXPECT_TRUE(logs.contains("FileUtils::createDirectory"));
}

TEST_F(FileUtilsTest, RemoveFileRemovesFilesOnly)
{
    std::string file = put("d/f.txt");
    testsupport::LogCapture logs;
    // A folder is refused and left alone; the same call on the file works once and fails the
    // second time, when nothing is there.
    EXPECT_FALSE(fu->removeFile(dir + "d"));
    EXPECT_TRUE(fs::is_directory(dir + "d"));
    EXPECT_TRUE(fu->removeFile(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fu->removeFile(file));
}

TEST_F(FileUtilsTest, RemoveDirectoryIsRecursiveAndDoesNotFollowLinks)
{
    std::string outside = put("keep/precious.txt");
    put("temp/a.txt");
    put("temp/sub/b.txt");
    put("temp/sub/deeper/c.txt");
    // The link inside temp leads to keep. Removal has to delete the link itself; descending
    // through it would delete precious.txt.
    fs::create_directory_symlink(dir + "keep", dir + "temp/link");
    EXPECT_TRUE(fu->removeDirectory(dir + "temp/"));
    EXPECT_FALSE(fs::exists(dir + "temp"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fu->removeDirectory(dir + "temp"));  // nothing left to remove
    testsupport::LogCapture logs;
    // Given a file, removeDirectory refuses and leaves it, whereas a path that no longer exists
    // counts as success.
    EXPECT_FALSE(fu->removeDirectory(outside));
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(FileUtilsTest, ListingGivesFullPaths)
{
    put("temp/a.txt");
    put("temp/b.part");
    put("temp/sub/c.txt");
    // The old entry shows that results are appended to the vector, not put in its place. The exact
    // comparison also fixes the order by name and the trailing slash that marks a folder.
    std::vector<std::string> entries{"kept"};
    fu->listFilesInDirectory(dir + "temp", entries);
    EXPECT_EQ(entries, (std::vector<std::string>{"kept", dir + "temp/a.txt", dir + "temp/b.part", dir + "temp/sub/"}));
    EXPECT_EQ(fu->listFiles(dir + "temp/"), std::vector<std::string>(entries.begin() + 1, entries.end()));

    // Emptying a temporary folder: every entry passed unchanged to removeFile,
    // then the folder itself removed.
    for (const auto& entry : fu->listFiles(dir + "temp/")) fu->removeFile(entry);
    EXPECT_FALSE(fs::exists(dir + "temp/a.txt"));
    EXPECT_TRUE(fs::exists(dir + "temp/sub/c.txt"));
    EXPECT_TRUE(fu->removeDirectory(dir + "temp/"));
    EXPECT_FALSE(fs::exists(dir + "temp"));

    testsupport::LogCapture logs;
    EXPECT_TRUE(fu->listFiles(dir + "temp/").empty());
    EXPECT_TRUE(logs.contains("FileUtils::listFilesInDirectory"));
}

TEST_F(FileUtilsTest, WholeFileReadsAndWrites)
{
    // The length is given because the text has a zero byte inside; without it the string would end
    // after "a" and the round trip would prove little.
    std::string bytes("a\0b\xff", 4);
    fs::create_directories(dir + "root");
    ASSERT_TRUE(fu->writeStringToFile(bytes, dir + "root/s.bin"));
    EXPECT_EQ(fu->getStringFromFile("s.bin"), bytes);
    Data data = fu->getDataFromFile("s.bin");
    ASSERT_EQ(data.getSize(), 4);
    EXPECT_EQ(std::memcmp(data.getBytes(), bytes.data(), 4), 0);
    ASSERT_TRUE(fu->writeDataToFile(data, dir + "root/copy.bin"));
    EXPECT_EQ(fu->getStringFromFile(dir + "root/copy.bin"), bytes);

    ASSERT_TRUE(fu->writeStringToFile("", dir + "root/empty"));
    // An empty file and a missing one both read as null Data, so the result alone cannot tell them
    // apart.
    EXPECT_TRUE(fu->getDataFromFile("empty").isNull());

    testsupport::LogCapture logs;
    EXPECT_TRUE(fu->getDataFromFile("missing").isNull());
    EXPECT_EQ(fu->getStringFromFile("missing"), "");
    EXPECT_FALSE(fu->writeStringToFile("x", dir + "no/such/folder/f"));
    EXPECT_TRUE(logs.contains("FileUtils::writeStringToFile"));
}

TEST_F(FileUtilsTest, PropertyListOfEveryType)
{
    fu->setSearchPaths({QUENMAR_TEST_DATA});
    ValueMap map = fu->getValueMapFromFile("every_type.plist");
    EXPECT_EQ(map.at("name"), Value("sheet & co"));
    EXPECT_EQ(map.at("count"), Value(42));
    // Five thousand million does not fit into 32 bits, so the reader must keep such integers at
    // 64.
    EXPECT_EQ(map.at("big").asInt64(), 5000000000LL);
    EXPECT_EQ(map.at("scale"), Value(0.5));
    EXPECT_EQ(map.at("rotated"), Value(true));
    EXPECT_EQ(map.at("trimmed"), Value(false));
    const ValueMap& frame = map.at("frames").asValueMap().at("1.png").asValueMap();
    EXPECT_EQ(RectFromString(frame.at("frame").asString()), Rect(2, 4, 30, 40));
    EXPECT_EQ(PointFromString(frame.at("offset").asString()), Vec2(-1, 2));
    const ValueVector& list = map.at("list").asValueVector();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], Value(1));
    EXPECT_EQ(list[1], Value("two"));
    EXPECT_EQ(list[2], Value(ValueVector()));

    ValueVector top = fu->getValueVectorFromFile("array.plist");
    EXPECT_EQ(top, (ValueVector{Value("a"), Value(1.25)}));
}

TEST_F(FileUtilsTest, BadPropertyListsGiveEmptyResults)
{
    testsupport::LogCapture logs;
    EXPECT_TRUE(fu->getValueMapFromFile("missing.plist").empty());

    put("root/broken.plist", "<plist><dict><key>a</key><string>x</dict>");
    // The array element inside the dict is never closed, nor is plist, so parsing fails and an
    // empty map comes back.
    EXPECT_TRUE(fu->getValueMapFromFile("broken.plist").empty());
    EXPECT_TRUE(logs.contains("not valid XML"));

    fu->setSearchPaths({QUENMAR_TEST_DATA});
    // The file is still found after the search paths were changed, because the resource root is
    // tried last. Its top level is an array, so reading it as a map gives nothing; the next check
    // does the reverse.
    put("root/list.plist", "<plist><array><true/></array></plist>");
    EXPECT_TRUE(fu->getValueMapFromFile("list.plist").empty());
    EXPECT_TRUE(fu->getValueVectorFromFile("every_type.plist").empty());

    std::string deep;
    // Five thousand levels are valid XML but far too deep for a property list. The reader has to
    // give up with a log line and return an empty map.
    for (int i = 0; i < 5000; ++i) deep += "<array>";
    for (int i = 0; i < 5000; ++i) deep += "</array>";
    put("root/deep.plist", "<plist><dict><key>k</key>" + deep + "</dict></plist>");
    EXPECT_TRUE(fu->getValueMapFromFile("deep.plist").empty());
    EXPECT_TRUE(logs.contains("nested deeper"));

    const char xml[] = "<plist><dict><key>n</key><integer>-3</integer></dict></plist>";
    // sizeof counts the terminating zero of the literal, which is not part of the XML.
    EXPECT_EQ(fu->getValueMapFromData(xml, sizeof(xml) - 1).at("n"), Value(-3));
    EXPECT_TRUE(fu->getValueMapFromData(nullptr, 10).empty());
    EXPECT_TRUE(fu->getValueMapFromData("<<<", 3).empty());
}

TEST_F(FileUtilsTest, ChunkDecoderRoundTripAndPassThrough)
{
    // The same text and number give the same password, and another number gives a different one.
    // It must hold no zero byte because it is handed on through c_str(), where such a byte would
    // cut it short.
    const std::string password = FileUtils::obscurePassword(fu->getDecoderKeyText(), 3);
    const std::string signature = fu->getDecoderSignature();
    EXPECT_EQ(password, FileUtils::obscurePassword(fu->getDecoderKeyText(), 3));
    EXPECT_NE(password, FileUtils::obscurePassword(fu->getDecoderKeyText(), 2));
    EXPECT_EQ(password.find('\0'), std::string::npos);

    const std::string script = "print('hello')\nreturn 42\n";
    // The payload is XORed with a keyed stream, so decoding a signed plain text
    // gives its encoded form, and decoding that signed again gives it back.
    std::string buffer = signature + script;
    unsigned int size = static_cast<unsigned int>(buffer.size());
    // The buffer is changed in place and size works both ways: it goes in as signature plus
    // payload and comes out as the payload length. The decoded bytes start at the front of the
    // buffer, so what follows the new size is left over and has to be cut off.
    ASSERT_TRUE(fu->TovinBuffer(password.c_str(), signature.c_str(), reinterpret_cast<unsigned char*>(&buffer[0]), size));
    ASSERT_EQ(size, script.size());
    std::string encoded = signature + buffer.substr(0, size);
    EXPECT_NE(encoded.substr(signature.size()), script);

    size = static_cast<unsigned int>(encoded.size());
    ASSERT_TRUE(fu->TovinBuffer(password.c_str(), signature.c_str(), reinterpret_cast<unsigned char*>(&encoded[0]), size));
    EXPECT_EQ(encoded.substr(0, size), script);

    // A plain chunk, a LuaJIT bytecode chunk and a chunk shorter than the
    // signature pass unchanged.
    for (std::string plain : {script, std::string("\x1bLJ\x02\x00", 5), std::string("@C")}) {
        std::string copy = plain;
        size = static_cast<unsigned int>(copy.size());
        EXPECT_FALSE(fu->TovinBuffer(password.c_str(), signature.c_str(), reinterpret_cast<unsigned char*>(&copy[0]), size));
        EXPECT_EQ(size, plain.size());
        EXPECT_EQ(copy, plain);
    }

    // An empty signature would match every chunk: refused.
    std::string copy = script;
    size = static_cast<unsigned int>(copy.size());
    EXPECT_FALSE(fu->TovinBuffer(password.c_str(), "", reinterpret_cast<unsigned char*>(&copy[0]), size));
    EXPECT_EQ(copy, script);
}

TEST_F(FileUtilsTest, DecoderTextsAreSettings)
{
    const std::string key = fu->getDecoderKeyText();
    const std::string signature = fu->getDecoderSignature();
    fu->setDecoderTexts("other key", "#SIG#");
    EXPECT_EQ(fu->getDecoderKeyText(), "other key");
    EXPECT_EQ(fu->getDecoderSignature(), "#SIG#");
    // The fixture does not restore these texts, and the instance is shared, so the case has to put
    // them back itself.
    fu->setDecoderTexts(key, signature);
}
