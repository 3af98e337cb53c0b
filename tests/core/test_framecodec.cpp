#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/bytearray.h"
#include "core/framecodec.h"
#include "core/frameconfig.h"
#include "logcapture.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr uint32_t kTestKey = 0xA1B2C3D4u;
const std::array<int, 4> kTestPerm = {2, 0, 3, 1};

// Every test here runs with a fixed key and permutation, and leaves the
// defaults behind for the other suites.
class FrameCodecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FrameConfig::setKey(kTestKey);
        ASSERT_TRUE(FrameConfig::setHeadPerm(kTestPerm));
    }
    void TearDown() override { FrameConfig::restoreDefaults(); }
};

Bytes payloadOf(int n)
{
    Bytes p;
    for (int i = 0; i < n; ++i) p.push_back(static_cast<unsigned char>(0x10 + i));
    return p;
}

std::unique_ptr<ByteArray> arrayWith(const Bytes& payload)
{
    auto array = ByteArray::build(ByteArray::MAX_LEN);
    for (unsigned char b : payload) array->writeUByte(b);
    return array;
}

Bytes readAll(ByteArray& array)
{
    Bytes out;
    array.setPos(0);
    while (array.getAvailable() > 0) out.push_back(array.readUByte());
    return out;
}

Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

const char* asChars(const Bytes& b) { return reinterpret_cast<const char*>(b.data()); }

// Frames written out by hand for key A1B2C3D4 and permutation {2,0,3,1}
// (scrambled head position i holds byte perm[i] of the keyed word), payload
// bytes 10 11 12 ... Worked example, empty payload: length 4, head word
// FFFB0004; XOR key gives 5E49C3D0, little-endian bytes D0 C3 49 5E; the
// permutation takes bytes 2, 0, 3, 1: 49 D0 5E C3.
struct KnownFrame {
    int payload;
    Bytes frame;
};

const std::vector<KnownFrame> kKnownFrames = {
    // Empty payload: the head alone, carrying length 4.
    {0, {0x49, 0xD0, 0x5E, 0xC3}},
    // 1 to 3 bytes go out unscrambled.
    {3, {0x4A, 0xD3, 0x5E, 0xC3, 0x10, 0x11, 0x12}},
    // Word 0 (13121110) XOR key = B2A0D2C4; byte 4 unchanged.
    {5, {0x44, 0xDD, 0x5E, 0xC3, 0xC4, 0xD2, 0xA0, 0xB2, 0x14}},
    // Two words exchanged, each XORed: 17161514^key, 13121110^key.
    {8, {0x41, 0xD8, 0x5E, 0xC3, 0xC0, 0xD6, 0xA4, 0xB6, 0xC4, 0xD2, 0xA0, 0xB2}},
    // Words 0 and 2 exchanged and XORed, word 1 XORed in place.
    {12, {0x5D, 0xC4, 0x5E, 0xC3, 0xCC, 0xDA, 0xA8, 0xBA, 0xC0, 0xD6, 0xA4, 0xB6, 0xC4, 0xD2, 0xA0, 0xB2}},
    // Three words as above, then two trailing bytes unscrambled.
    {14, {0x5F, 0xC6, 0x5E, 0xC3, 0xCC, 0xDA, 0xA8, 0xBA, 0xC0, 0xD6, 0xA4, 0xB6, 0xC4, 0xD2, 0xA0, 0xB2, 0x1C, 0x1D}},
    // Nine words: 0-3 exchanged with 8-5 (first 33323130^key = 9280F2E4),
    // word 4 XORed in place, then three trailing bytes unscrambled.
    {39, {0x66, 0xFF, 0x5E, 0xC3, 0xE4, 0xF2, 0x80, 0x92, 0xF8, 0xEE, 0x9C, 0x8E, 0xFC, 0xEA, 0x98, 0x8A,
          0xF0, 0xE6, 0x94, 0x86, 0xF4, 0xE2, 0x90, 0x82, 0xC8, 0xDE, 0xAC, 0xBE, 0xCC, 0xDA, 0xA8, 0xBA,
          0xC0, 0xD6, 0xA4, 0xB6, 0xC4, 0xD2, 0xA0, 0xB2, 0x34, 0x35, 0x36}},
};

TEST_F(FrameCodecTest, EncodeFrameProductAndDecodeMatchHandBuiltFrames)
{
    for (const auto& known : kKnownFrames) {
        SCOPED_TRACE("payload " + std::to_string(known.payload));
        const Bytes payload = payloadOf(known.payload);
        auto array = arrayWith(payload);

        std::vector<char> out(known.frame.size() + 8, 'x');
        ASSERT_EQ(array->encodeFrame(out.data(), int(out.size())), int(known.frame.size()));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + long(known.frame.size())), known.frame);
        EXPECT_EQ(toBytes(array->product()), known.frame);
        EXPECT_EQ(readAll(*array), payload) << "encoding must leave the array unchanged";

        array = ByteArray::build(ByteArray::MAX_LEN);
        EXPECT_EQ(array->decodeFrame(asChars(known.frame), unsigned(known.frame.size())), known.payload);
        EXPECT_EQ(array->getLen(), known.payload);
        EXPECT_EQ(readAll(*array), payload);

        auto built = ByteArray::buildFromBytes(asChars(known.frame), int(known.frame.size()), true);
        ASSERT_TRUE(built);
        EXPECT_EQ(readAll(*built), payload);
    }
}

TEST_F(FrameCodecTest, HeadKnownAnswerAndCheck)
{
    unsigned char head[4];
    FrameCodec::encodeHead(head, 4);
    EXPECT_EQ(Bytes(head, head + 4), (Bytes{0x49, 0xD0, 0x5E, 0xC3}));
    EXPECT_EQ(FrameCodec::decodeHead(head), 4);
    EXPECT_EQ(FrameCodec::headSize(), 4);

    // Halves that are not complements: the unscrambled word 0000FFFB (length
    // FFFB, check 0000) and 0x00000004, both keyed and permuted by hand.
    const unsigned char notComplement[4] = {0xB2, 0x2F, 0xA1, 0x3C};
    EXPECT_EQ(FrameCodec::decodeHead(notComplement), 0);
    const unsigned char zeroCheck[4] = {0xB2, 0xD0, 0xA1, 0xC3};
    EXPECT_EQ(FrameCodec::decodeHead(zeroCheck), 0);
}

TEST_F(FrameCodecTest, EveryPermutationAndLengthRoundTrips)
{
    std::array<int, 4> perm = {0, 1, 2, 3};
    int permutations = 0;
    do {
        ASSERT_TRUE(FrameConfig::setHeadPerm(perm));
        for (int length : {1, 4, 5, 255, 256, 12288, 24580, 65535}) {
            unsigned char head[4];
            FrameCodec::encodeHead(head, uint16_t(length));
            ASSERT_EQ(FrameCodec::decodeHead(head), length);
            // A different key never accepts the head for the same length.
            ASSERT_NE(FrameCodec::decodeHead(head, kTestKey ^ 0x00010000u, FrameConfig::headPerm()), length);
        }
        ++permutations;
    } while (std::next_permutation(perm.begin(), perm.end()));
    EXPECT_EQ(permutations, 24);
}

TEST_F(FrameCodecTest, MirroringTwiceIsIdentity)
{
    for (int n = 0; n <= 40; ++n) {
        Bytes original = payloadOf(n);
        Bytes data = original;
        FrameCodec::encodeBody(data.data(), n);
        if (n >= 4) {
            EXPECT_NE(data, original) << "n " << n;
        }
        FrameCodec::decodeBody(data.data(), n);
        EXPECT_EQ(data, original) << "n " << n;
    }
}

TEST_F(FrameCodecTest, MirroringWhileCopyingMatchesMirroringInPlace)
{
    for (int n = 0; n <= 100; ++n) {
        Bytes inPlace = payloadOf(n);
        FrameCodec::encodeBody(inPlace.data(), n);
        const Bytes source = payloadOf(n);
        Bytes copied(size_t(n) + 1, 0xEE);
        FrameCodec::mirrorCopy(copied.data(), source.data(), n, kTestKey);
        EXPECT_EQ(Bytes(copied.begin(), copied.begin() + n), inPlace) << "n " << n;
        EXPECT_EQ(copied[size_t(n)], 0xEE) << "wrote past n " << n;
    }
}

TEST_F(FrameCodecTest, SetHeadPermRefusesNonPermutations)
{
    testsupport::LogCapture log;
    for (const auto& bad : std::vector<std::array<int, 4>>{{0, 0, 1, 2}, {0, 1, 2, 4}, {-1, 0, 1, 2}, {3, 3, 3, 3}}) {
        EXPECT_FALSE(FrameConfig::setHeadPerm(bad));
    }
    EXPECT_TRUE(log.contains("FrameConfig::setHeadPerm"));
    // The refusal left the test permutation in place.
    unsigned char head[4];
    FrameCodec::encodeHead(head, 4);
    EXPECT_EQ(Bytes(head, head + 4), (Bytes{0x49, 0xD0, 0x5E, 0xC3}));
}

TEST(FrameConfigTest, RestoreDefaultsBringsBackTheShippedValues)
{
    FrameConfig::setKey(1);
    ASSERT_TRUE(FrameConfig::setHeadPerm({3, 2, 1, 0}));
    FrameConfig::restoreDefaults();
    EXPECT_EQ(FrameConfig::key(), FrameConfig::DEFAULT_KEY);
    EXPECT_EQ(FrameConfig::headPerm(), FrameConfig::DEFAULT_HEAD_PERM);
    std::array<int, 4> shipped;
    std::copy(FrameConfig::DEFAULT_HEAD_PERM.begin(), FrameConfig::DEFAULT_HEAD_PERM.end(), shipped.begin());
    EXPECT_TRUE(FrameConfig::isPermutation(shipped));
}

// A frame with a valid head for the given length but only `bytes` bytes sent.
Bytes frameClaiming(int frameLength, int bytes)
{
    Bytes frame(size_t(std::max(bytes, 4)), 0);
    FrameCodec::encodeHead(frame.data(), uint16_t(frameLength));
    frame.resize(size_t(bytes));
    return frame;
}

TEST_F(FrameCodecTest, DecodeFrameRefusesHeadsItCannotTrust)
{
    struct Case {
        const char* what;
        int storage;
        Bytes frame;
        unsigned srcLen;
    };
    const std::vector<Case> cases = {
        {"length below the head", 64, frameClaiming(3, 8), 8},
        {"length 0", 64, frameClaiming(0, 8), 8},
        {"length past the source", 64, frameClaiming(12, 8), 8},
        {"payload past the capacity", 16, frameClaiming(40, 40), 40},
        {"source shorter than a head", 64, Bytes{0x49, 0xD0, 0x5E}, 3},
        {"source above 24576 bytes", ByteArray::MAX_LEN, frameClaiming(8, 24577), 24577},
        {"bad check", 64, Bytes{0xB2, 0x2F, 0xA1, 0x3C, 1, 2, 3, 4}, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto array = ByteArray::build(c.storage);
        array->writeInt(0x01020304);
        testsupport::LogCapture log;
        EXPECT_EQ(array->decodeFrame(asChars(c.frame), c.srcLen), 0);
        EXPECT_EQ(array->getLen(), 0);
        EXPECT_EQ(array->getPos(), 0);
        EXPECT_TRUE(log.contains("ByteArray::decodeFrame"));
    }
}

TEST_F(FrameCodecTest, DecodeFrameTakesOneFrameFromALongerSource)
{
    const Bytes& known = kKnownFrames[3].frame; // 8-byte payload
    Bytes source = known;
    source.insert(source.end(), {0xEE, 0xEE, 0xEE});
    auto array = ByteArray::build(64);
    EXPECT_EQ(array->decodeFrame(asChars(source), unsigned(source.size())), 8);
    EXPECT_EQ(readAll(*array), payloadOf(8));
}

TEST_F(FrameCodecTest, BuildFromBytesDecoding)
{
    // A bad head or a length past the given bytes: an empty array, not null.
    for (const Bytes& bad : {Bytes{0xB2, 0x2F, 0xA1, 0x3C, 1, 2}, frameClaiming(12, 8), frameClaiming(2, 4)}) {
        auto array = ByteArray::buildFromBytes(asChars(bad), int(bad.size()), true);
        ASSERT_TRUE(array);
        EXPECT_EQ(array->getLen(), 0);
    }
    // Without decoding the same bytes are kept as they are.
    const Bytes& known = kKnownFrames[2].frame;
    auto plain = ByteArray::buildFromBytes(asChars(known), int(known.size()), false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(readAll(*plain), known);
}

TEST_F(FrameCodecTest, FramingRefusesOverflowedOrOversizedArrays)
{
    auto array = ByteArray::build(8);
    array->writeInt(1).writeInt(2).writeInt(3); // the third does not fit
    ASSERT_TRUE(array->hasOverflow());
    testsupport::LogCapture log;
    std::vector<char> out(64);
    EXPECT_EQ(array->product(), "");
    EXPECT_EQ(array->encodeFrame(out.data(), int(out.size())), 0);
    EXPECT_TRUE(log.contains("ByteArray::product"));
    EXPECT_TRUE(log.contains("ByteArray::encodeFrame"));

    array->clean();
    array->writeInt(1);
    EXPECT_EQ(array->encodeFrame(out.data(), 7), 0) << "8-byte frame into 7 bytes";
    EXPECT_EQ(array->encodeFrame(out.data(), 8), 8);

    // An array read from a file may hold more than one frame carries.
    Bytes big(ByteArray::MAX_LEN + 1, 0x55);
    auto file = ByteArray::buildFromBytes(asChars(big), int(big.size()), false);
    EXPECT_EQ(file->product(), "");
}

} // namespace
