/*
 * Runs UtilEx's path, file and unzip functions on real files below a temporary folder, which the
 * fixture installs as the writable path. The unzip tests build an archive with makeZip, in some
 * cases alter its bytes afterwards, unpack it, and then compare the return value, the progress
 * counts, the log and the files on disk. Together they fix one policy: a name leading outside the
 * target is skipped and the unpack goes on, while an entry that cannot be unpacked ends it,
 * leaving the files before it in place.
 */
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cocos2d.h"
#include "core/utilex.h"
#include "logcapture.h"
#include "platform/fileutils.h"
#include "tempdir.h"
#include "ziparchive.h"
#include "zipdeclared.h"

using testsupport::LogCapture;

namespace {

// _progress is not cleared between calls of unzip, so a test that unpacks several archives sees
// their counts in one list.
class UtilExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _oldWritable = cocos2d::FileUtils::getInstance()->getWritablePath();
        cocos2d::FileUtils::getInstance()->setWritablePath(_dir.path());
    }
    void TearDown() override { cocos2d::FileUtils::getInstance()->setWritablePath(_oldWritable); }

    // Unpacks into out/ and records every progress call.
    bool unzip(const std::string& zipPath)
    {
        return UtilEx::unZipFile(zipPath, _dir / "out/", [this](int count) { _progress.push_back(count); });
    }

    TempDir _dir;
    std::string _oldWritable;
    std::vector<int> _progress;
};

TEST_F(UtilExTest, FolderNames)
{
    const std::string w = _dir.path();
    EXPECT_EQ(UtilEx::getDataPath(), w);
    EXPECT_EQ(UtilEx::getUpDataPath(), w + "update/");
    // Only the last part of the path is kept, so "a/b/c.png" and "c.png" share one temporary file.
    EXPECT_EQ(UtilEx::getTempFile("a/b/c.png"), w + "temp/c.png.tmp");
    EXPECT_EQ(UtilEx::getTempFile("c.png"), w + "temp/c.png.tmp");

    // Backslashes become slashes, and the text is cut at the last slash or before a run of them.
    // With no slash, or just one in front, the path comes back whole: "name" and "/x".
    const std::pair<const char*, const char*> parents[] = {
        {"a/b/c.txt", "a/b"}, {"C:\\x\\y", "C:/x"}, {"/x", "/x"}, {"a//b", "a"}, {"name", "name"}, {"a/b/", "a/b"},
    };
    for (const auto& [path, parent] : parents) EXPECT_EQ(UtilEx::getParentDir(path), parent) << path;
}

TEST_F(UtilExTest, MakeDirectoryCreatesEveryAncestor)
{
    EXPECT_TRUE(UtilEx::makeDirectory(_dir / "x\\y\\z"));
    EXPECT_TRUE(TempDir::exists(_dir / "x/y/z"));
    EXPECT_TRUE(UtilEx::makeDirectory("///"));

    TempDir::write(_dir / "file", "not a folder");
    LogCapture log;
    EXPECT_FALSE(UtilEx::makeDirectory(_dir / "file/sub"));
    // Only the folder asked for is reported, not its failed ancestors.
    int reports = 0;
    for (const std::string& line : log.lines()) reports += line.find("UtilEx:makeDirectory error") != std::string::npos;
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(log.contains("UtilEx:makeDirectory error: " + (_dir / "file/sub")));
}

TEST_F(UtilExTest, WriteReadCopyAndDelete)
{
    const std::string bytes("\x00\x01zip\xff", 6);
    const std::string path = _dir / "deep/er/data.bin";
    // The bytes include a zero and a 0xFF, so code that treated them as text would damage them.
    // writeFile also has to make the missing folders deep/er.
    ASSERT_TRUE(UtilEx::writeFile(path, reinterpret_cast<const unsigned char*>(bytes.data()), 6));
    EXPECT_EQ(TempDir::read(path), bytes);

    int size = -1;
    unsigned char* read = UtilEx::readFileData(path, &size);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), static_cast<size_t>(size)), bytes);
    // The buffer belongs to the caller and is released with std::free, not delete[].
    std::free(read);

    EXPECT_TRUE(UtilEx::copyFile(path, _dir / "copy/data.bin"));
    EXPECT_EQ(TempDir::read(_dir / "copy/data.bin"), bytes);
    EXPECT_FALSE(UtilEx::copyFile(_dir / "missing.bin", _dir / "never/made.bin"));
    EXPECT_FALSE(TempDir::exists(_dir / "never"));
    // size still holds 6 from the read above, so the failed read must set it to 0 itself.
    EXPECT_EQ(UtilEx::readFileData(_dir / "missing.bin", &size), nullptr);
    EXPECT_EQ(size, 0);

    // A count of 0 (or no bytes) leaves an empty file.
    EXPECT_TRUE(UtilEx::writeFile(path, nullptr, 6));
    EXPECT_EQ(TempDir::read(path), "");
    EXPECT_TRUE(UtilEx::writeFile(_dir / "empty.bin", reinterpret_cast<const unsigned char*>("x"), 0));
    EXPECT_TRUE(TempDir::exists(_dir / "empty.bin"));

    EXPECT_TRUE(UtilEx::deleteFile(path));
    EXPECT_FALSE(TempDir::exists(path));
    // Deleting a file that is already gone counts as success.
    EXPECT_TRUE(UtilEx::deleteFile(path));
}

TEST_F(UtilExTest, WriteFileFailuresLeaveNoFile)
{
    // A file-size limit makes the write come up short (EFBIG instead of the
    // signal): the failure must be reported and the partial file removed.
    // 64 KB fail inside fwrite; 100 bytes sit in the stdio buffer, so only
    // the flush or the close can find the failure.
    const struct {
        const char* what;
        size_t size;
        rlim_t limit;
    } cases[] = {{"big.bin", 64 * 1024, 4096}, {"small.bin", 100, 16}};
    std::vector<unsigned char> bytes(64 * 1024, 7);
    for (const auto& c : cases) {
        struct rlimit old = {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        // By default SIGXFSZ ends the process; while it is ignored, the write fails with an error
        // that writeFile can report.
        void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered. An unprivileged process may raise that again up to the
        // hard limit, but could not restore a lowered hard limit.
        small.rlim_cur = c.limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        LogCapture log;
        const bool written = UtilEx::writeFile(_dir / c.what, bytes.data(), static_cast<int>(c.size));
        // Limit and handler go back before the first expectation, so that a test report written to
        // a file is not cut short too.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(written) << c.what;
        EXPECT_TRUE(log.contains("UtilEx::writeFile failed: " + (_dir / c.what))) << c.what;
        EXPECT_FALSE(TempDir::exists(_dir / c.what)) << c.what;
    }

    TempDir::write(_dir / "blocker", "file in the way");
    EXPECT_FALSE(UtilEx::writeFile(_dir / "blocker/data.bin", bytes.data(), 4));
    EXPECT_FALSE(TempDir::exists(_dir / "blocker/data.bin"));
}

TEST_F(UtilExTest, UnzipWritesFoldersAndFilesCountingFiles)
{
    const std::string zip = _dir / "update.zip";
    ASSERT_TRUE(makeZip(zip, {{"a/", ""},
                              {"a/b/", ""},
                              {"a/1.txt", "one"},
                              {"a/b/2.txt", std::string(100000, 'z'), true},
                              {"c\\d\\3.txt", "three"},
                              {"empty.txt", ""}}));
    ASSERT_TRUE(unzip(zip));
    // Six entries but four counts: the folder entries a/ and a/b/ are made without being counted.
    EXPECT_EQ(_progress, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(TempDir::read(_dir / "out/a/1.txt"), "one");
    EXPECT_EQ(TempDir::read(_dir / "out/a/b/2.txt"), std::string(100000, 'z'));
    EXPECT_EQ(TempDir::read(_dir / "out/c/d/3.txt"), "three");
    EXPECT_TRUE(TempDir::exists(_dir / "out/empty.txt"));
    // A backslash is an ordinary character in a POSIX file name, so an unconverted name would show
    // up as a single file.
    EXPECT_FALSE(TempDir::exists(_dir / "out/c\\d\\3.txt"));

    // Without a progress handler the unpack is the same.
    EXPECT_TRUE(UtilEx::unZipFile(zip, _dir / "again/"));
    EXPECT_EQ(TempDir::read(_dir / "again/a/1.txt"), "one");
}

TEST_F(UtilExTest, UnzipOfAMissingOrBrokenArchive)
{
    LogCapture log;
    EXPECT_FALSE(unzip(_dir / "missing.zip"));
    EXPECT_TRUE(log.contains("Failed to open zip file: " + (_dir / "missing.zip")));

    TempDir::write(_dir / "garbage.zip", "this is not an archive at all, just text");
    log.clear();
    EXPECT_FALSE(unzip(_dir / "garbage.zip"));
    EXPECT_TRUE(log.contains("Failed to open zip file: " + (_dir / "garbage.zip")));
    EXPECT_TRUE(_progress.empty());
    // The out folder is absent too: a failed open leaves nothing on disk.
    EXPECT_FALSE(TempDir::exists(_dir / "out"));
}

TEST_F(UtilExTest, UnzipSkipsNamesLeadingOutsideWithoutCountingThem)
{
    const std::string zip = _dir / "evil.zip";
    ASSERT_TRUE(makeZip(zip, {{"../evil", "x"},
                              {"..\\evil2", "x"},
                              {"a/../../evil3", "x"},
                              {"a\\..\\..\\evil4", "x"},
                              {"/tmp/evil5", "x"},
                              {"C:/evil6", "x"},
                              {"c:\\evil7", "x"},
                              {"..", "x"},
                              {"ok/..name", "fine"},
                              {"inside.txt", "in"}}));
    LogCapture log;
    ASSERT_TRUE(unzip(zip));
    // Skipped names neither fail the unpack nor use up a number: eight of the ten entries are
    // passed over, and the other two count 1 and 2. ok/..name is kept because it merely starts
    // with dots; a part that is exactly ".." is what leads upwards.
    EXPECT_EQ(_progress, (std::vector<int>{1, 2}));
    EXPECT_EQ(TempDir::read(_dir / "out/ok/..name"), "fine");
    EXPECT_EQ(TempDir::read(_dir / "out/inside.txt"), "in");
    // a/../../evil3 goes into a, back out, then one level above out/, so it would land beside that
    // folder. out/evil and out/C: would reveal a name that was trimmed or taken literally instead
    // of skipped.
    for (const char* name : {"evil", "evil2", "evil3", "evil4", "out/evil", "out/C:"}) {
        EXPECT_FALSE(TempDir::exists(_dir / name)) << name;
    }
    EXPECT_FALSE(TempDir::exists("/tmp/evil5"));
    EXPECT_TRUE(log.contains("skipped ../evil"));
}

TEST_F(UtilExTest, UnzipRefusesEntryNamesTooLongForItsBuffer)
{
    // Folders of 200 characters keep every path part within file-system limits.
    const std::string a(200, 'a');
    const std::string deep = a + "/" + a + "/" + a + "/" + a + "/" + a + "/" + a + "/" + a + "/" + a + "/" + a + "/" +
                             a + "/";  // 2010 characters
    // A name and its closing zero must fit in 2048 bytes, so 2047 is the longest that unpacks.
    // There 2047 - 2010 leaves 37 letters for the last part.
    const struct {
        const char* what;
        size_t nameLength;
        bool unpacked;
    } cases[] = {{"2047 bytes", 2047, true}, {"2048 bytes", 2048, false}, {"2100 bytes", 2100, false}};
    for (const auto& c : cases) {
        const std::string name = deep + std::string(c.nameLength - deep.size(), 'f');
        const std::string zip = _dir / (std::string("long-") + std::to_string(c.nameLength) + ".zip");
        ASSERT_TRUE(makeZip(zip, {{"first.txt", "1"}, {name, "long"}, {"after.txt", "3"}})) << c.what;
        const std::string out = _dir / (std::string("long-") + std::to_string(c.nameLength) + "/");
        LogCapture log;
        EXPECT_EQ(c.unpacked, UtilEx::unZipFile(zip, out)) << c.what;
        EXPECT_EQ(c.unpacked, TempDir::exists(out + name)) << c.what;
        // Unlike a name leading outside, an overlong one ends the unpack, so after.txt is not
        // written either.
        EXPECT_EQ(c.unpacked, TempDir::exists(out + "after.txt")) << c.what;
        // The name cut to the buffer names no file either.
        if (!c.unpacked) {
            EXPECT_FALSE(TempDir::exists(out + name.substr(0, 2048))) << c.what;
        }
        EXPECT_EQ(!c.unpacked, log.contains("UtilEx::unZipFile refused an entry name of")) << c.what;
    }
}

TEST_F(UtilExTest, UnzipStopsAtACorruptEntryAndRemovesItsFile)
{
    // A stored entry with one byte changed: the read succeeds, the checksum fails.
    const std::string crcZip = _dir / "crc.zip";
    ASSERT_TRUE(makeZip(crcZip, {{"good.txt", "good"}, {"bad.txt", "this entry is damaged"}, {"after.txt", "never"}}));
    std::string bytes = TempDir::read(crcZip);
    // Entries count from 0, so 1 is bad.txt. Its body is stored uncompressed, which lets the
    // asserts confirm the offset by finding "this" there before a byte is changed.
    const size_t at = zipEntryDataOffset(bytes, 1);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.substr(at, 4), "this");
    bytes[at] = 'T';
    TempDir::write(crcZip, bytes);

    LogCapture log;
    EXPECT_FALSE(unzip(crcZip));
    EXPECT_TRUE(log.contains("CRC error in bad.txt"));
    // An entry is counted only when it is complete. good.txt stays on disk, so the caller of a
    // failed unpack must expect the earlier files to be there.
    EXPECT_EQ(_progress, (std::vector<int>{1}));
    EXPECT_EQ(TempDir::read(_dir / "out/good.txt"), "good");
    EXPECT_FALSE(TempDir::exists(_dir / "out/bad.txt"));
    EXPECT_FALSE(TempDir::exists(_dir / "out/after.txt"));
}

TEST_F(UtilExTest, UnzipStopsAtABrokenCompressedStream)
{
    // A deflated entry whose stream is overwritten: the read itself fails.
    const std::string zip = _dir / "stream.zip";
    ASSERT_TRUE(makeZip(zip, {{"first.txt", "first"}, {"big.bin", std::string(200000, 'q'), true}}));
    std::string bytes = TempDir::read(zip);
    const size_t at = zipEntryDataOffset(bytes, 1);
    ASSERT_NE(at, std::string::npos);
    // Deflate reserves block type 3, and a first byte of 0xFF selects it, so the decoder rejects
    // the stream at its start.
    for (size_t i = at; i < at + 16; ++i) bytes[i] = '\xff';
    TempDir::write(zip, bytes);

    LogCapture log;
    EXPECT_FALSE(unzip(zip));
    EXPECT_TRUE(log.contains("Failed to read big.bin from zip file"));
    EXPECT_EQ(_progress, (std::vector<int>{1}));
    EXPECT_TRUE(TempDir::exists(_dir / "out/first.txt"));
    EXPECT_FALSE(TempDir::exists(_dir / "out/big.bin"));
}

TEST_F(UtilExTest, UnzipHoldsEachEntryToItsDeclaredSize)
{
    for (const auto& c : testsupport::declaredSizeCases()) {
        const std::string zip = _dir / (std::string(c.what) + ".zip");
        ASSERT_TRUE(makeZip(zip, {{"first.txt", "first"},
                                  {"lying.bin", testsupport::lyingEntryBody(), c.deflate},
                                  {"after.txt", "after"}}));
        ASSERT_TRUE(testsupport::redeclareZipEntry(zip, "lying.bin", c.declared, c.crc));
        const std::string out = _dir / (std::string(c.what) + "/");
        int files = 0;
        LogCapture log;
        EXPECT_FALSE(UtilEx::unZipFile(zip, out, [&](int count) { files = count; })) << c.what;
        EXPECT_TRUE(log.contains("Failed to read lying.bin from zip file")) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what;
        // first.txt precedes the altered entry and is counted; the unpack ends before after.txt.
        EXPECT_EQ(1, files) << c.what;
        EXPECT_FALSE(TempDir::exists(out + "lying.bin")) << c.what;
        EXPECT_FALSE(TempDir::exists(out + "after.txt")) << c.what;
    }
}

TEST_F(UtilExTest, UnzipRefusesAnArchiveDeclaringMoreThanTheLimitBeforeWriting)
{
    for (const auto& c : testsupport::declaredTotalCases()) {
        const std::string zip = _dir / (std::string(c.what) + ".zip");
        std::vector<ZipEntry> entries = {{"first.txt", "first"}};
        // The bodies are tiny, so the refusal has to come from the declared sizes, not from bytes
        // unpacked. The limit in the message is 512 * 1024 * 1024.
        for (size_t i = 0; i < c.sizes.size(); ++i) entries.push_back({testsupport::bigEntryName(i), "small"});
        ASSERT_TRUE(makeZip(zip, entries));
        ASSERT_TRUE(testsupport::redeclareBigEntries(zip, c.sizes));
        LogCapture log;
        EXPECT_FALSE(unzip(zip)) << c.what;
        EXPECT_TRUE(log.contains("over the limit of 536870912")) << c.what;
        EXPECT_TRUE(_progress.empty()) << c.what;
        // Even the small first.txt is absent, so the declared sizes are checked before the first
        // write. The cases can share out/ for the same reason.
        EXPECT_FALSE(TempDir::exists(_dir / "out/first.txt")) << c.what;
    }
}

TEST_F(UtilExTest, UnzipStopsWhenAFileCannotBeCreated)
{
    const std::string zip = _dir / "blocked.zip";
    // one.txt is unpacked as a file, so one.txt/two.txt would need a folder of the same name and
    // cannot be created.
    ASSERT_TRUE(makeZip(zip, {{"one.txt", "1"}, {"one.txt/two.txt", "2"}, {"three.txt", "3"}}));
    LogCapture log;
    EXPECT_FALSE(unzip(zip));
    EXPECT_TRUE(log.contains("Failed to create file: " + (_dir / "out/one.txt/two.txt")));
    EXPECT_EQ(_progress, (std::vector<int>{1}));
    EXPECT_FALSE(TempDir::exists(_dir / "out/three.txt"));
}

} // namespace
