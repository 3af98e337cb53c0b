// Base64 texts from the scripts and the server: DecodeData on arbitrary text,
// and EncodeData/DecodeData round trips of arbitrary bytes.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/database64.h"
#include "fuzzsupport.h"

using fuzzsupport::require;

namespace {

bool inAlphabet(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    // Decoding reads the alphabet prefix: 3 bytes per 4 characters, k - 1
    // bytes for a last group of k.
    size_t prefix = 0;
    while (prefix < input.size() && inAlphabet(static_cast<unsigned char>(input[prefix]))) ++prefix;
    const std::string decoded = DataBase64::DecodeData(input);
    const size_t rest = prefix % 4;
    require(decoded.size() == prefix / 4 * 3 + (rest > 1 ? rest - 1 : 0));
    if (rest == 0) require(DataBase64::EncodeData(decoded) == input.substr(0, prefix));

    const std::string encoded = DataBase64::EncodeData(input);
    require(encoded.size() == (size + 2) / 3 * 4);
    require(DataBase64::DecodeData(encoded) == input);
    return 0;
}
