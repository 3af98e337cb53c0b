// HTTP replies as XMLHttpRequest receives them: header lines and body pieces
// through HttpResponseReader, with a body limit taken from the first two
// bytes. Input: limit (2 bytes), piece size (1 byte), then the reply; header
// lines run up to the first empty line, the rest is the body, handed over in
// pieces. The body kept never passes the limit and is exactly what was
// accepted; a refused piece marks the reply as over the limit.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzzsupport.h"
#include "network/httpresponsereader.h"

using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 1 << 20) return 0;
    const size_t limit = static_cast<size_t>(data[0]) << 8 | data[1];
    const size_t piece = static_cast<size_t>(data[2]) + 1;
    const std::string reply(reinterpret_cast<const char*>(data) + 3, size - 3);

    cocos2d::network::HttpResponseReader reader(limit);
    size_t at = 0;
    bool refused = false;
    while (at < reply.size()) {
        size_t end = reply.find('\n', at);
        end = end == std::string::npos ? reply.size() : end + 1;
        const std::string line = reply.substr(at, end - at);
        at = end;
        if (!reader.addHeaderLine(line.data(), line.size())) {
            refused = true;
            break;
        }
        if (line == "\r\n" || line == "\n") break;
    }
    std::string accepted;
    while (!refused && at < reply.size()) {
        const size_t n = std::min(piece, reply.size() - at);
        if (reader.appendBody(reply.data() + at, n)) {
            accepted.append(reply, at, n);
        } else {
            refused = true;
        }
        at += n;
    }
    require(reader.getBody().size() <= limit);
    require(reader.getBody() == accepted);
    require(refused == reader.isOverLimit());
    for (const auto& header : reader.getHeaders()) require(!header.first.empty());
    return 0;
}
