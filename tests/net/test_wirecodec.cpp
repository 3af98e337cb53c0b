// The loopback server's codec and the client's are written apart: each must
// produce and read the other's frames byte for byte.

#include "netfixture.h"

using namespace nettest;

namespace {

// Eleven payload lengths, from empty to 1001 bytes, are framed by ByteArray and by
// loopback::WireCodec under three pairs of key and permutation, and the frames must match whole.
// The second test gives the server side index lists that are no permutation.
TEST(WireCodec, ServerAndClientFramesAgreeForEveryKeyPermutationAndLength)
{
    const struct {
        uint32_t key;
        std::array<int, 4> perm;
    } configs[] = {{FrameConfig::DEFAULT_KEY, {2, 0, 3, 1}}, {0xA5A5F00Fu, {1, 3, 2, 0}}, {0u, {0, 1, 2, 3}}};
    for (const auto& config : configs) {
        FrameConfig::setKey(config.key);
        ASSERT_TRUE(FrameConfig::setHeadPerm(config.perm));
        const loopback::WireCodec server(config.key, config.perm);
        for (size_t length : {0, 1, 3, 4, 5, 8, 11, 12, 16, 17, 1001}) {
            auto array = ByteArray::build(SocketManager::ARRAY_SIZE);
            const Bytes payload = patternBytes(length, uint32_t(length));
            for (uint8_t b : payload) array->writeUByte(b);
            const std::string clientFrame = array->product();
            const Bytes serverFrame = server.frame(payload);
            EXPECT_EQ(Bytes(clientFrame.begin(), clientFrame.end()), serverFrame) << length << " bytes";
            // The head counts four bytes beyond the payload: 4 for an empty one, 1005 for 1001
            // bytes.
            EXPECT_EQ(uint16_t(length + 4), server.readHead(reinterpret_cast<const uint8_t*>(clientFrame.data())));
        }
    }
    // The static settings outlive this test, so the last pair would otherwise reach later ones.
    FrameConfig::restoreDefaults();
}

TEST(WireCodec, RefusesAPermutationThatIsNotOne)
{
    EXPECT_FALSE(loopback::WireCodec(1, {0, 0, 1, 2}).isValid());
    // Here no index repeats, but 4 lies outside 0 to 3.
    EXPECT_FALSE(loopback::GameServer(1, {0, 1, 2, 4}).start());
}

} // namespace
