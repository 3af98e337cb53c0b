#pragma once
// The art the floating numbers need, written into a test folder: a bitmap
// font of the digits and the minus sign (one page, "digits.png" beside it,
// 9 pixels a character) and plain white pictures.

#include <array>
#include <filesystem>
#include <string>

#include "pngwriter.h"
#include "tempfolder.h"

namespace worldtest {

inline bool writeWhitePicture(const std::string& file, int width, int height)
{
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    return PngWriter::write(file, width, height, [](int, int) { return std::array<uint8_t, 4>{255, 255, 255, 255}; });
}

// The .fnt file only; its page is "digits.png", 128 x 16, in the same folder.
inline void writeDigitFont(const std::string& file)
{
    std::string text = "info face=\"Digits\" size=12 unicode=1\n"
                       "common lineHeight=14 base=11 scaleW=128 scaleH=16 pages=1 packed=0\n"
                       "page id=0 file=\"digits.png\"\nchars count=11\n";
    for (int i = 0; i <= 10; ++i) {
        const int code = i < 10 ? '0' + i : '-';
        text += "char id=" + std::to_string(code) + " x=" + std::to_string(i * 8) +
                " y=0 width=8 height=12 xoffset=0 yoffset=1 xadvance=9 page=0 chnl=15\n";
    }
    testsupport::writeFile(file, text);
}

} // namespace worldtest
