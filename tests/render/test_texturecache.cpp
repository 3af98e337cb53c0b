/*
 * Checks how a texture keeps and patches its pixels without a GL context, and how the cache loads,
 * shares and drops pictures. A load either returns its texture at once or is decoded on a loader
 * thread and answered through a callback inside update(), so those tests queue a request and then
 * run frames until the answer is in. The cache tests share a fixture that narrows the file search
 * to the test data. Tests of pacing move the clock by hand, and tests of removal hold extra
 * references to see which entries stay.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/clock.h"
#include "logcapture.h"
#include "loopbackhttp/plainpng.h"
#include "platform/fileutils.h"
#include "platform/image.h"
#include "renderer/texture2d.h"
#include "renderer/texturecache.h"
#include "scratchpath.h"

using namespace cocos2d;

namespace {

// Ends with a slash, so appending a file name gives the full path the cache uses as its key.
const std::string kData = std::string(QUENMAR_TEST_DATA) + "/";

// gtest builds a new fixture object for each test, so no cache entry carries over; the search
// paths and the clock are shared by the whole process and have to be put back by hand.
class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _savedPaths = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->setSearchPaths({kData});
    }
    void TearDown() override
    {
        FileUtils::getInstance()->setSearchPaths(_savedPaths);
        // Done for all tests of the fixture, including those that return early from a failed
        // ASSERT with the clock still set by hand.
        Clock::useRealClock();
    }

    // Runs frames until `done` holds. The loader thread decodes at its own
    // pace, so this waits for it, with a deadline only to fail a hung test.
    bool pumpUntil(const std::function<bool()>& done)
    {
        // Measured with steady_clock and not with Clock, which some tests freeze; a frozen clock
        // would never reach the deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The condition is tested before the first update(), so no frame runs if it already holds.
        // Queued callbacks run on this thread inside update(), so done can read the test's
        // variables without a lock.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            cache.update(1.0f / 60.0f);
            std::this_thread::yield();
        }
        return true;
    }

    std::string scratch(const std::string& name) const { return rendertest::scratchPath(name); }

    TextureCache cache;

private:
    std::vector<std::string> _savedPaths;
};

std::vector<char> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the path held. Passing a size smaller than the data is how the tests make cut-off
// pictures, and the stream is closed on return, so a loader started afterwards finds the whole
// write.
void writeBytes(const std::string& path, const char* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
}

} // namespace

TEST(Texture2D, PlaceholderAndHeadlessTextureKeepTheirData)
{
    Texture2D placeholder;
    EXPECT_EQ(placeholder.getPixelsWide(), 0);
    EXPECT_EQ(placeholder.getName(), 0u);
    EXPECT_TRUE(placeholder.getPixels().empty());
    EXPECT_FALSE(placeholder.hasPremultipliedAlpha());

    // No GL context in this process: the texture keeps size and pixels.
    ASSERT_FALSE(Texture2D::isGLContextCurrent());
    const unsigned char pixels[2 * 1 * 4] = {1, 2, 3, 4, 5, 6, 7, 8};
    Texture2D texture;
    ASSERT_TRUE(texture.initWithData(pixels, sizeof(pixels), Texture2D::PixelFormat::RGBA8888, 2, 1,
                                     Size(2, 1), true));
    EXPECT_EQ(texture.getPixelsWide(), 2);
    EXPECT_EQ(texture.getPixelsHigh(), 1);
    EXPECT_EQ(texture.getContentSize(), Size(2, 1));
    EXPECT_TRUE(texture.hasPremultipliedAlpha());
    EXPECT_EQ(texture.getName(), 0u);
    EXPECT_EQ(texture.getPixels(), std::vector<unsigned char>(pixels, pixels + 8));

    testsupport::LogCapture logs;
    // 3 x 1 pixels of 4 bytes need 12 bytes and 8 are given, so the call is refused.
    EXPECT_FALSE(texture.initWithData(pixels, sizeof(pixels), Texture2D::PixelFormat::RGBA8888, 3, 1, Size(3, 1)));
    EXPECT_TRUE(logs.contains("Texture2D::initWithData"));
}

TEST(Texture2D, RegionsReplaceTheirPixelsInMemoryInEitherFormat)
{
    ASSERT_FALSE(Texture2D::isGLContextCurrent());
    struct Case {
        Texture2D::PixelFormat format;
        int bytesPerPixel;
    };
    for (const Case& c : {Case{Texture2D::PixelFormat::RGBA8888, 4}, Case{Texture2D::PixelFormat::I8, 1}}) {
        SCOPED_TRACE(c.bytesPerPixel);
        EXPECT_EQ(Texture2D::getBytesPerPixel(c.format), c.bytesPerPixel);
        // 5 x 3, opaque.
        const size_t rowBytes = static_cast<size_t>(5 * c.bytesPerPixel);
        // All bytes at 255 make the picture opaque in both formats, which lets the region below
        // change that.
        std::vector<unsigned char> pixels(rowBytes * 3, 255);
        Texture2D texture;
        testsupport::LogCapture logs;
        EXPECT_FALSE(
            texture.initWithData(pixels.data(), static_cast<ssize_t>(pixels.size() - 1), c.format, 5, 3, Size(5, 3)))
            << "one byte short";
        ASSERT_TRUE(
            texture.initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), c.format, 5, 3, Size(5, 3), true));
        EXPECT_EQ(texture.getPixelFormat(), c.format);
        EXPECT_TRUE(texture.isOpaque());

        // A 3 x 2 rectangle at (1, 1) whose pixels count up from 1.
        std::vector<unsigned char> region(static_cast<size_t>(3 * 2 * c.bytesPerPixel));
        // The values stay well under 255 (at most 24 with 4 bytes a pixel), so the region is not
        // opaque in either format.
        for (size_t i = 0; i < region.size(); ++i) region[i] = static_cast<unsigned char>(i + 1);
        ASSERT_TRUE(texture.updateRegion(region.data(), 1, 1, 3, 2));
        std::vector<unsigned char> want = pixels;
        // Builds the expected picture apart from the texture: the first region row lands one row
        // down and one pixel in, at byte 20 + 4 = 24 for RGBA and 5 + 1 = 6 for I8.
        for (int row = 0; row < 2; ++row) {
            std::copy(region.begin() + row * 3 * c.bytesPerPixel, region.begin() + (row + 1) * 3 * c.bytesPerPixel,
                      want.begin() + static_cast<ptrdiff_t>((1 + row) * rowBytes + c.bytesPerPixel));
        }
        EXPECT_EQ(texture.getPixels(), want);
        EXPECT_FALSE(texture.isOpaque()) << "the region brought transparent pixels";

        // Rectangles reaching outside the picture change nothing.
        struct Bad {
            int x, y, w, h;
        };
        // In turn: 3 + 3 passes the width of 5, 2 + 2 passes the height of 3, x is negative, and
        // the width is zero.
        for (const Bad& b : {Bad{3, 0, 3, 1}, Bad{0, 2, 1, 2}, Bad{-1, 0, 1, 1}, Bad{0, 0, 0, 1}}) {
            EXPECT_FALSE(texture.updateRegion(region.data(), b.x, b.y, b.w, b.h)) << b.x << "," << b.y;
        }
        EXPECT_FALSE(texture.updateRegion(nullptr, 0, 0, 1, 1));
        EXPECT_EQ(texture.getPixels(), want);
        EXPECT_TRUE(logs.contains("Texture2D::updateRegion"));
    }
}

TEST_F(TextureCacheTest, KeyedByFullPath)
{
    const std::string full = kData + "quads.png";
    Texture2D* texture = cache.addImage("quads.png");
    ASSERT_NE(texture, nullptr);
    // The one reference is the cache's; a caller that wants to keep the texture has to retain it.
    EXPECT_EQ(texture->getReferenceCount(), 1u);
    EXPECT_EQ(texture->getPixelsWide(), 64);
    EXPECT_EQ(texture->getPixelsHigh(), 64);
    EXPECT_EQ(texture->getPath(), full);
    ASSERT_EQ(cache.getTextures().size(), 1u);
    EXPECT_EQ(cache.getTextures().begin()->first, full);

    EXPECT_EQ(cache.addImage(full), texture);
    EXPECT_EQ(cache.getTextureForKey("quads.png"), texture);
    EXPECT_EQ(cache.getTextureForKey(full), texture);
    // The Ex form compares the key as given, so a relative name finds nothing there, while
    // getTextureForKey resolves it first.
    EXPECT_EQ(cache.getTextureForKeyEx(full), texture);
    EXPECT_EQ(cache.getTextureForKeyEx("quads.png"), nullptr);
    EXPECT_EQ(cache.getTextures().size(), 1u);

    // A relative key is resolved before removal.
    cache.removeTextureForKey("quads.png");
    EXPECT_TRUE(cache.getTextures().empty());
}

TEST_F(TextureCacheTest, MissingOrUndecodableFileGivesNull)
{
    const std::string broken = scratch("broken.png");
    const auto png = readBytes(kData + "quads.png");
    // Half of a real PNG keeps a good start, so the file is found and opened and the failure comes
    // in the decoding.
    writeBytes(broken, png.data(), png.size() / 2);

    testsupport::LogCapture logs;
    EXPECT_EQ(cache.addImage("no-such.png"), nullptr);
    EXPECT_TRUE(logs.contains("no-such.png"));
    // Asked for again and again (a sprite made every frame): said once.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cache.addImage("no-such.png"), nullptr);
    // Counts all captured lines, so it has to come before the broken file is asked for, which adds
    // one of its own.
    EXPECT_EQ(1u, logs.lines().size()) << testing::PrintToString(logs.lines());
    EXPECT_EQ(cache.addImage(broken), nullptr);
    EXPECT_TRUE(logs.contains("TextureCache::addImage: cannot load " + broken));
    EXPECT_TRUE(cache.getTextures().empty());
    std::remove(broken.c_str());
}

TEST_F(TextureCacheTest, AddImageAsyncQueuesThenAnswersFromTheCache)
{
    std::vector<Texture2D*> got;
    // True means the load was queued and the callback comes later; false, further down, means it
    // has already run inside the call.
    EXPECT_TRUE(cache.addImageAsync("quads.png", [&](Texture2D* t) { got.push_back(t); }));
    EXPECT_TRUE(got.empty()) << "a queued load answers from update(), never inside the call";
    ASSERT_TRUE(pumpUntil([&] { return !got.empty(); }));
    ASSERT_EQ(got.size(), 1u);
    ASSERT_NE(got[0], nullptr);
    EXPECT_EQ(got[0], cache.getTextureForKeyEx(kData + "quads.png"));
    EXPECT_EQ(got[0]->getReferenceCount(), 1u);
    EXPECT_EQ(cache.getPendingAsyncCount(), 0u);

    // Cached now: answered before the call returns.
    EXPECT_FALSE(cache.addImageAsync("quads.png", [&](Texture2D* t) { got.push_back(t); }));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], got[0]);
}

TEST_F(TextureCacheTest, LimitedAndStagedLoadsTellARefusalFromAFailureOnTheLoaderThread)
{
    // A staged file is decoded from its own name and cached under the one
    // its caller gives; a picture over the limit is refused with its one
    // line and reaches no key.
    const std::string small = scratch("staged_small.part");
    const std::string large = scratch("staged_large.part");
    const std::string broken = scratch("staged_broken.part");
    const std::string smallPng = loopback::PlainPng::make(16, 8);
    const std::string largePng = loopback::PlainPng::make(8192, 8192);
    writeBytes(small, smallPng.data(), smallPng.size());
    writeBytes(large, largePng.data(), largePng.size());
    // The first 20 bytes of a PNG are its signature, the header chunk's length and type, and the
    // width. The height is cut off, so there is no size to hold against the limit and the result
    // is FAILED, not OVER_LIMIT.
    writeBytes(broken, largePng.data(), 20);
    const ImageLimit limit{32, 16, 32 * 16};

    struct Case {
        std::string staged, key;
        TextureCache::LoadResult expected;
        int width;
    };
    const Case cases[] = {
        {small, scratch("small.png"), TextureCache::LoadResult::LOADED, 16},
        {large, scratch("large.png"), TextureCache::LoadResult::OVER_LIMIT, 0},
        {broken, scratch("broken.png"), TextureCache::LoadResult::FAILED, 0},
    };
    testsupport::LogCapture logs;
    std::map<std::string, std::pair<TextureCache::LoadResult, Texture2D*>> got;
    for (const Case& c : cases) {
        EXPECT_TRUE(cache.addStagedImageAsync(
            c.staged, c.key,
            [&got, key = c.key](Texture2D* t, TextureCache::LoadResult r) {
                got[key] = {r, t};
            },
            nullptr, limit));
    }
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 3; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.expected, got[c.key].first);
        EXPECT_EQ(got[c.key].second, cache.getTextureForKeyEx(c.key));
        EXPECT_EQ(nullptr, cache.getTextureForKeyEx(c.staged));
        if (c.width > 0) {
            ASSERT_NE(nullptr, got[c.key].second);
            EXPECT_EQ(c.width, got[c.key].second->getPixelsWide());
            EXPECT_EQ(c.key, got[c.key].second->getPath());
        }
    }
    size_t refusals = 0;
    for (const std::string& line : logs.lines())
        refusals += line.find("refused " + large + ": 8192 x 8192") != std::string::npos;
    EXPECT_EQ(1u, refusals) << testing::PrintToString(logs.lines());
    EXPECT_FALSE(logs.contains("cannot load " + scratch("large.png")));
    EXPECT_TRUE(logs.contains("cannot load " + scratch("broken.png")));

    // The same limit through addImageAsync.
    std::vector<TextureCache::LoadResult> results;
    EXPECT_TRUE(cache.addImageAsync(
        large, [&](Texture2D*, TextureCache::LoadResult r) { results.push_back(r); }, nullptr, limit));
    ASSERT_TRUE(pumpUntil([&] { return results.size() == 1; }));
    EXPECT_EQ(TextureCache::LoadResult::OVER_LIMIT, results[0]);
    for (const std::string& path : {small, large, broken}) std::remove(path.c_str());
}

TEST_F(TextureCacheTest, SecondRequestInFlightJoinsTheFirst)
{
    std::vector<std::pair<int, Texture2D*>> got;
    EXPECT_TRUE(cache.addImageAsync("quads.png", [&](Texture2D* t) {
        got.emplace_back(1, t);
        // Dropping the texture here must not hand the next caller a dead one.
        cache.removeTextureForKey("quads.png");
    }));
    EXPECT_TRUE(cache.addImageAsync(kData + "quads.png", [&](Texture2D* t) {
        got.emplace_back(2, t);
        // The cache's reference went in the first callback, so this one is held by the delivery
        // itself.
        EXPECT_EQ(t->getReferenceCount(), 1u);
        EXPECT_EQ(t->getPixelsWide(), 64);
    }));
    // One relative and one full path name the same file, so they share a single load.
    EXPECT_EQ(cache.getPendingAsyncCount(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[0].first, 1);
    EXPECT_EQ(got[1].first, 2);
    EXPECT_NE(got[0].second, nullptr);
    EXPECT_EQ(got[0].second, got[1].second);
    EXPECT_TRUE(cache.getTextures().empty());
}

TEST_F(TextureCacheTest, UnboundOwnersAreNeverCalledBack)
{
    // Owners a, b and c wait on one load, d on two others; a caller without
    // an owner is not affected. b and d unbind before delivery; a's callback
    // unbinds c while the load is being delivered.
    const int a = 0, b = 0, c = 0, d = 0;
    std::vector<std::string> got;
    auto record = [&got](const char* name) {
        return [&got, name](Texture2D* t) { got.push_back(std::string(name) + (t ? "" : " null")); };
    };
    // c is still waiting behind a when this runs, so the check for an unbound owner has to be made
    // just before each callback and not once for the whole list.
    auto first = [&](Texture2D* t) {
        record("a")(t);
        cache.unbindImageAsync(&c);
    };
    EXPECT_TRUE(cache.addImageAsync("quads.png", first, &a));
    EXPECT_TRUE(cache.addImageAsync("quads.png", record("b"), &b));
    EXPECT_TRUE(cache.addImageAsync("quads.png", record("c"), &c));
    EXPECT_TRUE(cache.addImageAsync("quads.png", record("anyone")));
    EXPECT_TRUE(cache.addImageAsync("small.png", record("d"), &d));
    EXPECT_TRUE(cache.addImageAsync("no-such.png", record("d"), &d));
    cache.unbindImageAsync(&b);
    cache.unbindImageAsync(&d);
    // Unbinding null must not sweep up the caller that gave no owner: "anyone" is still answered.
    cache.unbindImageAsync(nullptr);

    // Waits for the loads and not for the answers, since the two for d end without one.
    ASSERT_TRUE(pumpUntil([&] { return cache.getPendingAsyncCount() == 0; }));
    cache.update(1.0f / 60.0f);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "anyone"}));
    EXPECT_NE(cache.getTextureForKeyEx(kData + "small.png"), nullptr) << "an unbound load still fills the cache";
}

TEST_F(TextureCacheTest, AsyncLoadOfABadFileAnswersNull)
{
    const std::string broken = scratch("broken_async.png");
    const auto png = readBytes(kData + "quads.png");
    writeBytes(broken, png.data(), 30);

    // The missing file is asked for first: the capture takes lines from one
    // thread at a time.
    testsupport::LogCapture logs;
    std::vector<std::string> answers;
    EXPECT_TRUE(cache.addImageAsync("no-such.png", [&](Texture2D* t) { answers.push_back(t ? "texture" : "null missing"); }));
    EXPECT_TRUE(cache.addImageAsync(broken, [&](Texture2D* t) { answers.push_back(t ? "texture" : "null broken"); }));
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(pumpUntil([&] { return answers.size() == 2; }));
    // The order is left open: the missing file needs no decoding and may answer on either side of
    // the broken one.
    EXPECT_NE(std::find(answers.begin(), answers.end(), "null broken"), answers.end());
    EXPECT_NE(std::find(answers.begin(), answers.end(), "null missing"), answers.end());
    EXPECT_TRUE(logs.contains("TextureCache::addImageAsync: cannot load " + broken));
    EXPECT_TRUE(logs.contains("TextureCache::addImageAsync: file not found: no-such.png"));
    EXPECT_TRUE(cache.getTextures().empty());
    std::remove(broken.c_str());
}

TEST_F(TextureCacheTest, DecodeRunsOffTheMainThread)
{
    // The image file is a FIFO: the loader thread blocks reading it until the
    // test writes the picture, while the main thread keeps running frames.
    const std::string gate = scratch("gate.png");
    // mkfifo() fails if the path exists, so a leftover from a run that stopped early is removed
    // first.
    std::remove(gate.c_str());
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);

    Texture2D* got = nullptr;
    int calls = 0;
    EXPECT_TRUE(cache.addImageAsync(gate, [&](Texture2D* t) {
        got = t;
        ++calls;
    }));
    // Ten frames pass with the loader blocked; if the decoding ran in update(), this loop would
    // hang.
    for (int frame = 0; frame < 10; ++frame) cache.update(1.0f / 60.0f);
    EXPECT_EQ(calls, 0) << "the callback came before the gate opened";
    EXPECT_EQ(cache.getPendingAsyncCount(), 1u);

    const auto png = readBytes(kData + "quads.png");
    // Opening a FIFO for writing blocks until a reader has it open, so this line also waits for
    // the loader thread to arrive.
    const int fd = ::open(gate.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // A short write would leave the picture cut off. Closing the descriptor afterwards gives the
    // reader its end of file.
    EXPECT_EQ(::write(fd, png.data(), png.size()), static_cast<ssize_t>(png.size()));
    ::close(fd);

    ASSERT_TRUE(pumpUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->getPixelsWide(), 64);
    std::remove(gate.c_str());
}

TEST_F(TextureCacheTest, UploadsStopForTheFrameWhenTheBudgetIsSpent)
{
    // Each answer costs 3 ms of (manual) time: the 4 ms budget lets two
    // through per frame.
    Clock::setManual(1000000);
    int answered = 0;
    for (int i = 0; i < 5; ++i) {
        // The files do not exist, so nothing has to be decoded and the answers do not depend on
        // the loader's pace.
        EXPECT_TRUE(cache.addImageAsync("missing" + std::to_string(i) + ".png", [&](Texture2D*) {
            ++answered;
            // Moves the clock inside the callback, so its cost counts against the frame: after one
            // answer 3 ms of 4 are spent and another may start, after two 6 ms are spent and the
            // frame stops.
            Clock::advanceMillis(3.0);
        }));
    }
    std::vector<int> perFrame;
    for (int frame = 0; frame < 3; ++frame) {
        const int before = answered;
        cache.update(1.0f / 60.0f);
        perFrame.push_back(answered - before);
    }
    EXPECT_EQ(perFrame, (std::vector<int>{2, 2, 1}));
}

TEST_F(TextureCacheTest, ALargePictureIsUploadedInSlicesOverSeveralFrames)
{
    // 1024 x 2048 RGBA is 8 MB; with the clock standing still no rate is
    // measured, so each frame uploads what the initial rate allows in the
    // budget (2 MB) and the picture takes four frames, whole at the end.
    const int width = 1024, height = 2048;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    // 4096 bytes are one row, so a byte is its row number plus its channel, modulo 256, and a row
    // put one place off would show.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i / 4096 + i % 4) & 0xff);
    // Full alpha keeps the colour bytes unchanged if they are premultiplied on loading, which the
    // comparison at the end needs.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    Image source;
    ASSERT_TRUE(source.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8));
    const std::string path = scratch("large.png");
    ASSERT_TRUE(source.saveToFile(path, false));

    Clock::setManual(1000000);
    Texture2D* got = nullptr;
    EXPECT_TRUE(cache.addImageAsync(path, [&](Texture2D* t) { got = t; }));
    // The first slice goes up in the frame that finds the picture decoded.
    ASSERT_TRUE(pumpUntil([&] { return cache.isUploading() || got; }));
    // The wait above also ends when got is set, so an upload done in one go fails here instead of
    // running into the deadline.
    EXPECT_EQ(got, nullptr) << "uploaded whole in one frame";
    const double perFrame = TextureCache::UPLOAD_BUDGET_MICROS * TextureCache::INITIAL_UPLOAD_BYTES_PER_MICRO;
    const int frames = static_cast<int>(std::ceil(static_cast<double>(pixels.size()) / perFrame));
    // Starts at 1 because the wait has already run the first slice's frame; with four frames,
    // three updates are left.
    for (int frame = 1; frame < frames; ++frame) {
        EXPECT_EQ(got, nullptr) << "frame " << frame;
        cache.update(1.0f / 60.0f);
    }
    ASSERT_NE(got, nullptr);
    EXPECT_FALSE(cache.isUploading());
    EXPECT_EQ(got, cache.getTextureForKeyEx(path));
    ASSERT_EQ(got->getPixelsWide(), width);
    ASSERT_EQ(got->getPixelsHigh(), height);
    EXPECT_TRUE(got->getPixels() == pixels) << "every row reached the texture, in place";
    std::remove(path.c_str());
}

TEST_F(TextureCacheTest, CallerErasesFromTheMapAndReleases)
{
    Texture2D* texture = cache.addImage("quads.png");
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(cache.addImage("small.png"), nullptr);
    texture->retain();

    auto& textures = cache.getTextures();
    auto it = textures.find(kData + "quads.png");
    ASSERT_NE(it, textures.end());
    // The caller takes over the cache's duty: the entry's reference is released first, since the
    // iterator is no use after erase().
    it->second->release();
    textures.erase(it);

    EXPECT_EQ(texture->getReferenceCount(), 1u);
    EXPECT_EQ(cache.getTextureForKeyEx(kData + "quads.png"), nullptr);
    Texture2D* reloaded = cache.addImage("quads.png");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(reloaded, texture);
    // The cache keeps no stale bookkeeping of the erased entry.
    cache.clearDated();
    // Two rounds, as the first one spares what is new since the last; reloaded is not held and
    // must not be used after the second.
    cache.clearDated();
    EXPECT_EQ(texture->getReferenceCount(), 1u);
    texture->release();
}

TEST_F(TextureCacheTest, ClearDatedRemovesOnlyUnusedAndUnheldTextures)
{
    const std::string a = kData + "quads.png";
    const std::string b = kData + "small.png";
    const std::string c = kData + "rgba.png";
    ASSERT_NE(cache.addImage(a), nullptr);
    ASSERT_NE(cache.addImage(b), nullptr);
    Texture2D* held = cache.addImage(c);
    ASSERT_NE(held, nullptr);
    held->retain();

    cache.clearDated();  // all three are new in this round
    EXPECT_EQ(cache.getTextures().size(), 3u);

    // The lookup alone marks the texture as used in this round.
    ASSERT_NE(cache.getTextureForKeyEx(b), nullptr);
    cache.clearDated();
    // Looks in the map directly, because getTextureForKeyEx would count as a use and save the
    // entry from the next round.
    EXPECT_EQ(cache.getTextures().count(a), 0u) << "unused and unheld: removed";
    EXPECT_EQ(cache.getTextures().count(b), 1u) << "looked up since the last clean-up: kept";
    EXPECT_EQ(cache.getTextures().count(c), 1u) << "held by someone: kept";

    cache.clearDated();
    EXPECT_EQ(cache.getTextures().count(b), 0u);
    EXPECT_EQ(cache.getTextures().count(c), 1u);
    held->release();
}

TEST_F(TextureCacheTest, RemoveUnusedKeepsHeldTextures)
{
    Texture2D* held = cache.addImage("quads.png");
    ASSERT_NE(held, nullptr);
    held->retain();
    ASSERT_NE(cache.addImage("small.png"), nullptr);
    ASSERT_NE(cache.addImage("rgba.png"), nullptr);

    cache.removeUnusedTextureForKeyEx(kData + "quads.png");
    cache.removeUnusedTextureForKeyEx(kData + "small.png");
    EXPECT_EQ(cache.getTextures().size(), 2u);
    EXPECT_EQ(cache.getTextureForKeyEx(kData + "small.png"), nullptr);

    // Goes by references and not by recent use, so rgba.png is removed in one call, where
    // clearDated() would spare a new entry.
    cache.removeUnusedTextures();
    ASSERT_EQ(cache.getTextures().size(), 1u);
    EXPECT_EQ(cache.getTextures().begin()->second, held);
    held->release();
}
