// The reply reader behind XMLHttpRequest: header lines as curl hands them and
// the body size limit, announced or streamed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/httpresponsereader.h"

using cocos2d::network::HttpResponseReader;

namespace {

// Stops at the first refused line, so false means that the lines after it never reached the
// reader.
bool feed(HttpResponseReader& reader, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        if (!reader.addHeaderLine(line.data(), line.size())) return false;
    }
    return true;
}

TEST(HttpResponseReader, KeepsTheFinalReplysStatusTextAndHeaders)
{
    HttpResponseReader reader(100);
    // The second status line starts a new reply, so Location from the 301 must be gone at the end.
    // The line " two" begins with a space and continues X-A, giving "one two", while "no colon"
    // and ": empty" add no header. The announced length of 100 equals the limit and is still
    // accepted.
    ASSERT_TRUE(
        feed(reader, {"HTTP/1.1 301 Moved\r\n", "Location: /b\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "X-A: one\r\n",
                      " two\r\n", "Content-Length: 100\r\n", "no colon\r\n", ": empty\r\n", "\r\n"}));
    EXPECT_EQ(reader.getStatusText(), "OK");
    const std::vector<std::pair<std::string, std::string>> expected = {{"X-A", "one two"}, {"Content-Length", "100"}};
    EXPECT_EQ(reader.getHeaders(), expected);
}

TEST(HttpResponseReader, RefusesABodyPastTheLimitWhetherAnnouncedOrSent)
{
    struct Case {
        const char* lengthHeader;
        std::vector<size_t> pieces;
        bool headersAccepted;
        size_t bodyKept;
        bool overLimit;
    };
    // A piece that would cross the limit is dropped whole: with {4, 7}, 4 bytes are kept, 4 + 7 =
    // 11 exceeds 10, and the body stays at 4.
    const Case cases[] = {
        {"Content-Length: 10", {4, 6}, true, 10, false},
        {"content-length: 11", {}, false, 0, true},
        {"Content-Length: 99999999999999999999", {4}, true, 4, false}, // not a number that fits: streamed check
        {"", {4, 6}, true, 10, false},
        {"", {4, 7}, true, 4, true},
        {"", {11}, true, 0, true},
        {"", {0, 10, 0}, true, 10, false},
    };
    for (const Case& c : cases) {
        HttpResponseReader reader(10);
        std::vector<std::string> lines = {"HTTP/1.1 200 OK\r\n"};
        // An empty lengthHeader stands for a reply that announces no length, leaving only the
        // streamed check.
        if (*c.lengthHeader) lines.push_back(std::string(c.lengthHeader) + "\r\n");
        EXPECT_EQ(feed(reader, lines), c.headersAccepted) << c.lengthHeader;
        for (size_t piece : c.pieces) {
            const std::string bytes(piece, 'b');
            if (!reader.appendBody(bytes.data(), bytes.size())) break;
        }
        EXPECT_EQ(reader.getBody().size(), c.bodyKept) << c.lengthHeader << " " << c.pieces.size();
        EXPECT_EQ(reader.isOverLimit(), c.overLimit) << c.lengthHeader << " " << c.pieces.size();
    }
}

} // namespace
