#pragma once
// Base64 with the standard alphabet of RFC 4648 and "=" padding, no line
// breaks. Decoding is lenient: it stops quietly at the first "=" or at the
// first character outside the alphabet, and a last incomplete group gives the
// whole bytes it holds.

#include <string>

class DataBase64 {
public:
    static std::string EncodeData(const std::string& bytes);
    static std::string DecodeData(const std::string& text);
};
