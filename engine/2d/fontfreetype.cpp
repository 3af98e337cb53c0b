#include "2d/fontfreetype.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

#include "base/log.h"

namespace cocos2d {

namespace {

// One FreeType library for the process; faces are made and used on the main thread.
FT_Library sharedLibrary()
{
    struct Holder {
        FT_Library library = nullptr;
        Holder()
        {
            if (FT_Init_FreeType(&library) != 0) {
                log("FontFreeType: FreeType could not be initialised");
                library = nullptr;
            }
        }
        ~Holder()
        {
            if (library) FT_Done_FreeType(library);
        }
    };
    static Holder holder;
    return holder.library;
}

int ceilPixels(FT_Pos value26_6) { return static_cast<int>((value26_6 + 63) >> 6); }

// The fill grown by `radius` pixels: each outline pixel takes the strongest
// coverage of the fill within a disc around it.
std::vector<unsigned char> dilate(const std::vector<unsigned char>& src, int width, int height, int radius)
{
    std::vector<unsigned char> out(src.size(), 0);
    const int limit = radius * radius + radius;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char best = 0;
            for (int dy = -radius; dy <= radius && best < 255; ++dy) {
                const int sy = y + dy;
                if (sy < 0 || sy >= height) continue;
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int sx = x + dx;
                    if (sx < 0 || sx >= width || dx * dx + dy * dy > limit) continue;
                    best = std::max(best, src[static_cast<size_t>(sy) * width + sx]);
                }
            }
            out[static_cast<size_t>(y) * width + x] = best;
        }
    }
    return out;
}

// One opened font file, shared by the faces of every size made from it: the
// file's mapping and FreeType's tables exist once per file.
struct SharedFile {
    FT_Face face = nullptr;
    ~SharedFile()
    {
        if (face) FT_Done_Face(face);
    }
};

// The opened files by path; an entry expires with its last face. Main thread only.
std::unordered_map<std::string, std::weak_ptr<SharedFile>>& openFiles()
{
    static std::unordered_map<std::string, std::weak_ptr<SharedFile>> files;
    return files;
}

// The opened file at the path, opening it when no face holds it; null (and a
// log line) when FreeType cannot read it.
std::shared_ptr<SharedFile> openFile(const std::string& fullPath)
{
    auto& files = openFiles();
    auto it = files.find(fullPath);
    if (it != files.end()) {
        if (std::shared_ptr<SharedFile> file = it->second.lock()) return file;
        files.erase(it);
    }
    FT_Library library = sharedLibrary();
    if (!library) return nullptr;
    // FreeType reads the file as it needs it: a Chinese font is megabytes,
    // of which a label needs a few glyphs.
    auto file = std::make_shared<SharedFile>();
    if (FT_New_Face(library, fullPath.c_str(), 0, &file->face) != 0) {
        file->face = nullptr;
        log("FontFreeType::init: %s is not a font FreeType can read", fullPath.c_str());
        return nullptr;
    }
    if (FT_Select_Charmap(file->face, FT_ENCODING_UNICODE) != 0) {
        log("FontFreeType::init: %s has no Unicode map", fullPath.c_str());
        return nullptr;
    }
    files[fullPath] = file;
    return file;
}

} // namespace

// The shared file and this face's own size on it; the size is made the
// file's active one before each use.
struct FontFreeType::Face {
    std::shared_ptr<SharedFile> file;
    FT_Size size = nullptr;
    ~Face()
    {
        if (size) FT_Done_Size(size);
    }
    FT_Face activate() const
    {
        FT_Activate_Size(size);
        return file->face;
    }
};

FontFreeType::FontFreeType() = default;
FontFreeType::~FontFreeType() = default;

FontFreeType* FontFreeType::create(const std::string& fullPath, float fontSize, int outlineSize)
{
    auto* font = new (std::nothrow) FontFreeType();
    if (font && font->init(fullPath, fontSize, outlineSize)) {
        font->autorelease();
        return font;
    }
    delete font;
    return nullptr;
}

bool FontFreeType::init(const std::string& fullPath, float fontSize, int outlineSize)
{
    if (!(fontSize > 0.0f) || fontSize > 1024.0f || outlineSize < 0 || outlineSize > 16) {
        log("FontFreeType::init: unsupported size %.1f or outline %d", fontSize, outlineSize);
        return false;
    }
    _face = std::make_unique<Face>();
    _face->file = openFile(fullPath);
    if (!_face->file) return false;
    FT_Face face = _face->file->face;
    if (FT_New_Size(face, &_face->size) != 0) {
        _face->size = nullptr;
        log("FontFreeType::init: no size object for %s", fullPath.c_str());
        return false;
    }
    _face->activate();
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(fontSize * 64.0f)), 72, 72) != 0) {
        log("FontFreeType::init: %s has no size %.1f", fullPath.c_str(), fontSize);
        return false;
    }
    _fontPath = fullPath;
    _fontSize = fontSize;
    _outlineSize = outlineSize;
    _ascender = ceilPixels(face->size->metrics.ascender);
    const int descender = static_cast<int>(face->size->metrics.descender >> 6);
    _lineHeight = _ascender - descender + 2 * outlineSize;
    return true;
}

bool FontFreeType::hasGlyph(char32_t code) const
{
    return FT_Get_Char_Index(_face->file->face, static_cast<FT_ULong>(code)) != 0;
}

bool FontFreeType::renderGlyph(char32_t code, Glyph& out) const
{
    FT_Face face = _face->activate();
    if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int o = _outlineSize;
    const int srcW = static_cast<int>(bitmap.width);
    const int srcH = static_cast<int>(bitmap.rows);

    out = Glyph();
    out.advance = static_cast<int>(std::lround(slot->advance.x / 64.0)) + 2 * o;
    out.offsetX = slot->bitmap_left;
    out.offsetY = _ascender - slot->bitmap_top;
    if (srcW == 0 || srcH == 0) return true;  // a space: advance only

    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
        log("FontFreeType::renderGlyph: unsupported pixel mode %d for U+%04X", bitmap.pixel_mode,
            static_cast<unsigned>(code));
        return false;
    }
    out.width = srcW + 2 * o;
    out.height = srcH + 2 * o;
    out.fill.assign(static_cast<size_t>(out.width) * out.height, 0);
    for (int y = 0; y < srcH; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        unsigned char* dst = &out.fill[static_cast<size_t>(y + o) * out.width + o];
        for (int x = 0; x < srcW; ++x) {
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                dst[x] = row[x];
            } else {
                dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            }
        }
    }
    if (o > 0) out.outline = dilate(out.fill, out.width, out.height, o);
    return true;
}

int FontFreeType::getKerning(char32_t left, char32_t right) const
{
    FT_Face face = _face->activate();
    if (!FT_HAS_KERNING(face)) return 0;
    FT_Vector delta;
    if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_DEFAULT,
                       &delta) != 0) {
        return 0;
    }
    return static_cast<int>(delta.x >> 6);
}

} // namespace cocos2d
