#pragma once
// A valid PNG picture of any size made cheaply: one-bit grey, every pixel
// black, so an 8192 x 8192 picture is a few kilobytes on the wire while a
// client that decodes it in full spends 256 MB on its pixels. The hostile
// server sends such pictures as oversize damage; tests serve them as
// fixtures.

#include <cstdint>
#include <string>

namespace loopback {

class PlainPng {
public:
    // The file's bytes; empty when zlib fails or a side is 0.
    static std::string make(uint32_t width, uint32_t height);
};

} // namespace loopback
