/*
 * Feeds picture files and byte buffers to Image and checks the pixels, flags, sizes and log lines
 * that come out. Good input is compared pixel by pixel through pixelsOf and expectPixels, in rows
 * from the top. Bad input is made by cutting real files short, by wrong sizes or by pictures over
 * an ImageLimit; the load must then return false, and a LogCapture in scope collects the lines
 * that explain why. Tests that need a new file on disk write it to a scratch path and remove it at
 * the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "logcapture.h"
#include "loopbackhttp/plainpng.h"
#include "platform/image.h"
#include "scratchpath.h"
#include "tilepicturewriter.h"

using namespace cocos2d;

namespace {

std::string dataPath(const std::string& name) { return std::string(QUENMAR_TEST_DATA) + "/" + name; }

// Gives an empty vector for a file that cannot be opened, which is why RefusesBadDataWithALogLine
// checks the sizes before it cuts the bytes.
std::vector<unsigned char> readBytes(const std::string& name)
{
    std::ifstream in(dataPath(name), std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Rgba {
    int r, g, b, a;
};

// Pixel (x, y) lands at index y * width + x, the number that expectPixels reports on a mismatch.
std::vector<Rgba> pixelsOf(const Image& image)
{
    std::vector<Rgba> out;
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            unsigned char p[4];
            image.getPixel(x, y, p);
            out.push_back({p[0], p[1], p[2], p[3]});
        }
    }
    return out;
}

void expectPixels(const std::vector<Rgba>& got, const std::vector<Rgba>& want, int tolerance)
{
    // Stops before the loop when the counts differ, since the loop indexes both vectors with one
    // i. It leaves this helper only; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].r, want[i].r, tolerance) << "pixel " << i;
        EXPECT_NEAR(got[i].g, want[i].g, tolerance) << "pixel " << i;
        EXPECT_NEAR(got[i].b, want[i].b, tolerance) << "pixel " << i;
        EXPECT_NEAR(got[i].a, want[i].a, tolerance) << "pixel " << i;
    }
}

// One file and what it must decode to. The pixels are as held in memory, with alpha already
// multiplied in; tolerance is 0 for PNG, which is lossless, and 2 or 3 for JPEG.
struct DecodeCase {
    const char* file;
    Image::Format format;
    int width, height;
    bool hasAlpha, premultiplied;
    int tolerance;
    std::vector<Rgba> pixels;
};

} // namespace

TEST(Image, DecodesEveryPngKindAndJpegToRgba)
{
    const std::vector<DecodeCase> cases = {
        // Alpha premultiplied at load: (0,255,0,128) -> (0,128,0,128).
        {"rgba.png", Image::Format::PNG, 4, 1, true, true, 0,
         {{255, 0, 0, 255}, {0, 128, 0, 128}, {0, 0, 0, 0}, {64, 64, 64, 64}}},
        {"rgb.png", Image::Format::PNG, 2, 2, false, false, 0,
         {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}, {100, 110, 120, 255}}},
        {"gray.png", Image::Format::PNG, 2, 1, false, false, 0, {{0, 0, 0, 255}, {200, 200, 200, 255}}},
        // A palette with a transparent entry counts as alpha.
        {"palette.png", Image::Format::PNG, 2, 1, true, true, 0, {{255, 0, 0, 255}, {0, 0, 0, 0}}},
        {"rgb16.png", Image::Format::PNG, 2, 1, false, false, 0, {{255, 0, 0, 255}, {0, 0, 255, 255}}},
        {"solid.jpg", Image::Format::JPG, 16, 16, false, false, 3,
         std::vector<Rgba>(256, Rgba{200, 40, 40, 255})},
        {"gray.jpg", Image::Format::JPG, 16, 16, false, false, 2,
         std::vector<Rgba>(256, Rgba{128, 128, 128, 255})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Image image;
        ASSERT_TRUE(image.initWithImageFileThreadSafe(dataPath(c.file)));
        EXPECT_EQ(image.getFileType(), c.format);
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        EXPECT_EQ(image.hasAlpha(), c.hasAlpha);
        EXPECT_EQ(image.hasPremultipliedAlpha(), c.premultiplied);
        // Four bytes a pixel whatever the file stores: the 2 x 1 gray picture takes 8.
        EXPECT_EQ(image.getDataLen(), c.width * c.height * 4);
        expectPixels(pixelsOf(image), c.pixels, c.tolerance);
    }
}

TEST(Image, RefusesBadDataWithALogLine)
{
    const auto png = readBytes("rgba.png");
    const auto jpg = readBytes("pattern.jpg");
    ASSERT_GT(png.size(), 40u);
    ASSERT_GT(jpg.size(), 1000u);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // The cuts follow the format: 8 bytes of PNG signature and 25 of IHDR chunk make 33; the
    // closing IEND chunk takes 12, so dropping 20 also removes 8 from the chunk before it.
    const std::vector<Case> cases = {
        {"png cut in its data", std::vector<unsigned char>(png.begin(), png.begin() + png.size() - 20)},
        {"png header only", std::vector<unsigned char>(png.begin(), png.begin() + 33)},
        {"png signature only", std::vector<unsigned char>(png.begin(), png.begin() + 8)},
        {"jpeg cut in its scan", std::vector<unsigned char>(jpg.begin(), jpg.begin() + jpg.size() / 2)},
        {"jpeg markers only", std::vector<unsigned char>(jpg.begin(), jpg.begin() + 4)},
        {"not an image", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One capture for each case, so a line from an earlier case cannot satisfy the check.
        testsupport::LogCapture logs;
        Image image;
        EXPECT_FALSE(image.initWithImageData(c.bytes.data(), static_cast<ssize_t>(c.bytes.size())));
        // A refused load leaves the image empty, with no partly decoded rows.
        EXPECT_EQ(image.getData(), nullptr);
        EXPECT_EQ(image.getWidth(), 0);
        EXPECT_TRUE(logs.contains("Image::")) << "no log line";
    }

    testsupport::LogCapture logs;
    Image image;
    EXPECT_FALSE(image.initWithImageData(nullptr, 0));
    EXPECT_FALSE(image.initWithImageFileThreadSafe(dataPath("no-such-file.png")));
    EXPECT_TRUE(logs.contains("no-such-file.png"));
}

TEST(Image, TruncatedFileOnDiskIsRefused)
{
    const auto png = readBytes("quads.png");
    const std::string path = rendertest::scratchPath("truncated.png");
    {
        // The inner block closes the stream, so the half file is on disk before the image opens
        // it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size() / 2));
    }
    testsupport::LogCapture logs;
    Image image;
    EXPECT_FALSE(image.initWithImageFileThreadSafe(path));
    EXPECT_TRUE(logs.contains(path));
    std::remove(path.c_str());
}

TEST(Image, SavesPngThatReadsBackToTheSamePixels)
{
    Image source;
    ASSERT_TRUE(source.initWithImageFileThreadSafe(dataPath("rgba.png")));
    const std::string rgbaPath = rendertest::scratchPath("saved_rgba.png");
    const std::string rgbPath = rendertest::scratchPath("saved_rgb.png");

    // Straight alpha in the file, premultiplied again on load: a round trip.
    ASSERT_TRUE(source.saveToFile(rgbaPath, false));
    Image again;
    ASSERT_TRUE(again.initWithImageFileThreadSafe(rgbaPath));
    // Alpha is divided out for the file and multiplied in again on load, and both steps round to
    // whole bytes, hence the tolerance of 1.
    expectPixels(pixelsOf(again), pixelsOf(source), 1);

    // The second argument drops the alpha channel, and the premultiplied colours go out as they
    // stand: (0,128,0,128) comes back as (0,128,0,255).
    ASSERT_TRUE(source.saveToFile(rgbPath, true));
    Image opaque;
    ASSERT_TRUE(opaque.initWithImageFileThreadSafe(rgbPath));
    EXPECT_FALSE(opaque.hasAlpha());
    expectPixels(pixelsOf(opaque), {{255, 0, 0, 255}, {0, 128, 0, 255}, {0, 0, 0, 255}, {64, 64, 64, 255}}, 0);

    testsupport::LogCapture logs;
    // An extension that is not supported and an image without data each fail with one line.
    EXPECT_FALSE(source.saveToFile(rendertest::scratchPath("saved.bmp")));
    EXPECT_FALSE(Image().saveToFile(rgbPath));
    EXPECT_EQ(logs.lines().size(), 2u);
    std::remove(rgbaPath.c_str());
    std::remove(rgbPath.c_str());
}

TEST(Image, RawDataNeedsEnoughBytes)
{
    const std::vector<unsigned char> pixels(2 * 2 * 4, 7);
    Image image;
    EXPECT_TRUE(image.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 2, 2, 8));
    EXPECT_EQ(image.getFileType(), Image::Format::RAW_DATA);
    testsupport::LogCapture logs;
    // 3 x 2 pixels need 3 * 2 * 4 = 24 bytes and only 16 are given.
    EXPECT_FALSE(image.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 3, 2, 8));
    EXPECT_FALSE(image.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 2, 2, 16));
    EXPECT_EQ(logs.lines().size(), 2u);
}

TEST(Image, APictureOverItsLimitIsRefusedFromItsHeaderWithOneLineNamingFileSizeAndLimit)
{
    struct Case {
        const char* name;
        bool jpeg;
        int width, height;
        ImageLimit limit;
        bool taken;
    };
    // Largest width, height and pixel count, all inclusive: 1024 x 512 = 524288 passes, one more
    // column or row does not.
    const ImageLimit tile{1024, 512, 1024 * 512};
    // The area case is within both sides and fails by one pixel, 90000 against 89999. A default
    // ImageLimit is the engine's own, which takes a side of 16384 and refuses 16385.
    const Case cases[] = {
        {"png at the limit", false, 1024, 512, tile, true},
        {"png one column over", false, 1025, 512, tile, false},
        {"png one row over", false, 1024, 513, tile, false},
        {"jpeg at the limit", true, 64, 32, ImageLimit{64, 32, 64 * 32}, true},
        {"jpeg one column over", true, 65, 32, ImageLimit{64, 32, 64 * 32}, false},
        {"area over, sides within", false, 300, 300, ImageLimit{400, 400, 300 * 300 - 1}, false},
        {"engine limit: its longest side", false, 16384, 4, ImageLimit(), true},
        {"engine limit: a side over", false, 16385, 4, ImageLimit(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = rendertest::scratchPath(std::string("limit.") + (c.jpeg ? "jpg" : "png"));
        if (c.jpeg) {
            ASSERT_TRUE(TilePictureWriter::writeJpeg(path, c.width, c.height, 10, 20, 30));
        } else {
            const std::string png = loopback::PlainPng::make(uint32_t(c.width), uint32_t(c.height));
            // The temporary stream is closed at the end of the statement, before the image reads
            // the file.
            std::ofstream(path, std::ios::binary).write(png.data(), std::streamsize(png.size()));
        }
        testsupport::LogCapture logs;
        Image image;
        EXPECT_EQ(c.taken, image.initWithImageFileThreadSafe(path, c.limit));
        // This flag tells a refusal for size from a failed decode.
        EXPECT_EQ(!c.taken, image.isOverLimit());
        EXPECT_EQ(c.taken ? c.width : 0, image.getWidth());
        if (c.taken) {
            EXPECT_TRUE(logs.lines().empty());
        } else {
            const std::string line = "refused " + path + ": " + std::to_string(c.width) + " x " +
                                     std::to_string(c.height) + " is over the limit of " + c.limit.describe();
            ASSERT_EQ(1u, logs.lines().size()) << testing::PrintToString(logs.lines());
            EXPECT_NE(std::string::npos, logs.lines()[0].find(line)) << logs.lines()[0];
        }
        std::remove(path.c_str());
    }
}

TEST(Image, TheSizeIsJudgedBeforeAnyPixelIsRead)
{
    // An 8192 x 8192 PNG cut right after its header: over the tile limit it
    // is refused for its size, which only the header gives; within the
    // engine's limit the decoder reaches the missing pixels and fails.
    const std::string png = loopback::PlainPng::make(8192, 8192);
    // The 33 bytes of signature and header are complete in these 60; the full picture would decode
    // to 8192 * 8192 * 4 = 268435456 bytes.
    const std::vector<unsigned char> head(png.begin(), png.begin() + 60);
    Image image;
    EXPECT_FALSE(image.initWithImageData(head.data(), ssize_t(head.size()), ImageLimit{1024, 512, 1024 * 512}));
    EXPECT_TRUE(image.isOverLimit());
    EXPECT_FALSE(image.initWithImageData(head.data(), ssize_t(head.size())));
    // The same object is used again, so this also shows that a new load clears the flag of the
    // last one.
    EXPECT_FALSE(image.isOverLimit());
}
