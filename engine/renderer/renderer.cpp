#include "renderer/renderer.h"

#include <algorithm>
#include <numeric>

#include "2d/node.h"
#include "renderer/glprogram.h"
#include "renderer/glprogramcache.h"
#include "renderer/quadcommand.h"
#include "renderer/texture2d.h"

namespace cocos2d {

namespace {

// Writes the vertex transformed by the column-major matrix m.
inline void transformVertex(const float* m, const V3F_C4B_T2F& in, V3F_C4B_T2F& out)
{
    const float x = in.vertices.x;
    const float y = in.vertices.y;
    const float z = in.vertices.z;
    out.vertices.x = m[0] * x + m[4] * y + m[8] * z + m[12];
    out.vertices.y = m[1] * x + m[5] * y + m[9] * z + m[13];
    out.vertices.z = m[2] * x + m[6] * y + m[10] * z + m[14];
    out.colors = in.colors;
    out.texCoords = in.texCoords;
}

struct Box {
    float minX, minY, maxX, maxY;
    void add(const Vec3& p)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Grows to the quad's corners; the first quad of a command starts it.
    void add(const V3F_C4B_T2F_Quad& q, bool first)
    {
        if (first) *this = Box{q.tl.vertices.x, q.tl.vertices.y, q.tl.vertices.x, q.tl.vertices.y};
        add(q.tl.vertices);
        add(q.bl.vertices);
        add(q.tr.vertices);
        add(q.br.vertices);
    }
};

// The corner (x, y, 0) with its texture point, transformed by m.
inline void transformCorner(const float* m, float x, float y, float u, float v, const Color4B& color,
                            V3F_C4B_T2F& out)
{
    V3F_C4B_T2F corner;
    corner.vertices = Vec3(x, y, 0.0f);
    corner.colors = color;
    corner.texCoords = Tex2F(u, v);
    transformVertex(m, corner, out);
}

} // namespace

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

void Renderer::clear()
{
    _commands.clear();
    _quads.clear();
    _orderedQuads.clear();
    _batches.clear();
    _slots.clear();
    _records.clear();
    _drawnQuads = 0;
    _culled = 0;
    _needsZSort = false;
    _rendered = false;
}

void Renderer::setTextureSlotLimit(int slots)
{
    slots = std::clamp(slots, 1, MAX_TEXTURE_SLOTS);
    if (slots == _slotLimit) return;
    _slotLimit = slots;
    if (_rendered) batchCommands();
}

bool Renderer::isVisibleInWorld(const Rect& worldBox) const
{
    if (_visibleRect.size.width <= 0.0f || _visibleRect.size.height <= 0.0f) return true;
    return !(worldBox.getMaxX() <= _visibleRect.getMinX() || worldBox.getMinX() >= _visibleRect.getMaxX() ||
             worldBox.getMaxY() <= _visibleRect.getMinY() || worldBox.getMinY() >= _visibleRect.getMaxY());
}

void Renderer::addCommand(QuadCommand* command)
{
    if (!command || command->getQuadCount() <= 0 || (!command->getQuads() && !command->getRects())) return;
    const auto count = static_cast<size_t>(command->getQuadCount());
    // The quads are written once, transformed, at the end of the frame's
    // vertices; the array keeps its capacity from frame to frame.
    // Appended one by one: growing the array first would clear every quad
    // only to overwrite it.
    const size_t first = _quads.size();
    const float* m = command->getModelView().m;
    Box box{0.0f, 0.0f, 0.0f, 0.0f};
    if (const V3F_C4B_T2F_Quad* in = command->getQuads()) {
        for (size_t i = 0; i < count; ++i) {
            V3F_C4B_T2F_Quad q;
            transformVertex(m, in[i].tl, q.tl);
            transformVertex(m, in[i].bl, q.bl);
            transformVertex(m, in[i].tr, q.tr);
            transformVertex(m, in[i].br, q.br);
            box.add(q, i == 0);
            _quads.push_back(q);
        }
    } else {
        const TexRect* rects = command->getRects();
        const Color4B color = command->getRectColor();
        for (size_t i = 0; i < count; ++i) {
            const TexRect& r = rects[i];
            V3F_C4B_T2F_Quad q;
            transformCorner(m, r.left, r.top, r.u0, r.v0, color, q.tl);
            transformCorner(m, r.left, r.bottom, r.u0, r.v1, color, q.bl);
            transformCorner(m, r.right, r.top, r.u1, r.v0, color, q.tr);
            transformCorner(m, r.right, r.bottom, r.u1, r.v1, color, q.br);
            box.add(q, i == 0);
            _quads.push_back(q);
        }
    }
    const Rect worldBox(box.minX, box.minY, box.maxX - box.minX, box.maxY - box.minY);
    if (!isVisibleInWorld(worldBox)) {
        _quads.resize(first);
        ++_culled;
        return;
    }
    bool opaque = command->getTexture() && command->getTexture()->isOpaque();
    for (size_t i = first; opaque && i < first + count; ++i) {
        const V3F_C4B_T2F_Quad& q = _quads[i];
        opaque = q.tl.colors.a == 255 && q.bl.colors.a == 255 && q.tr.colors.a == 255 && q.br.colors.a == 255;
    }

    const float globalZ = command->getGlobalZOrder();
    if (globalZ != 0.0f) _needsZSort = true;
    _commands.push_back(Entry{command->getTexture(), command->getGLProgram(), command->getBlendType(), globalZ,
                              first, count, opaque});

    if (!_recordsEnabled) return;
    Record record;
    if (Texture2D* texture = command->getTexture()) record.textureKey = texture->getPath();
    record.texture = command->getTexture();
    record.program = command->getGLProgram();
    if (record.program) record.programName = record.program->getName();
    record.blendFunc = command->getBlendType();
    record.position = worldBox.origin;
    record.size = worldBox.size;
    record.quad = _quads[first];
    record.quadCount = count;
    if (Node* owner = command->getOwner()) {
        record.color = owner->getDisplayedColor();
        record.opacity = owner->getDisplayedOpacity();
    }
    record.globalZOrder = globalZ;
    record.owner = command->getOwner();
    _records.push_back(std::move(record));
}

void Renderer::render()
{
    ++_renderCount;
    if (_needsZSort) orderByGlobalZ();
    batchCommands();
    _rendered = true;
}

void Renderer::orderByGlobalZ()
{
    // Stable: equal global z values keep the draw pass order. Only frames
    // with a command off global z 0 come here; the buffers are kept for the
    // next such frame.
    _order.resize(_commands.size());
    std::iota(_order.begin(), _order.end(), 0);
    std::stable_sort(_order.begin(), _order.end(),
                     [this](uint32_t a, uint32_t b) { return _commands[a].globalZOrder < _commands[b].globalZOrder; });
    _orderedCommands.clear();
    _orderedQuads.clear();
    _orderedQuads.reserve(_quads.size());
    for (uint32_t index : _order) {
        Entry entry = _commands[index];
        const size_t newFirst = _orderedQuads.size();
        _orderedQuads.insert(_orderedQuads.end(), _quads.begin() + static_cast<ptrdiff_t>(entry.firstQuad),
                             _quads.begin() + static_cast<ptrdiff_t>(entry.firstQuad + entry.quadCount));
        entry.firstQuad = newFirst;
        _orderedCommands.push_back(entry);
    }
    _commands.swap(_orderedCommands);
    _quads.swap(_orderedQuads);
    if (_records.size() == _order.size()) {
        _orderedRecords.clear();
        for (uint32_t index : _order) _orderedRecords.push_back(std::move(_records[index]));
        _records.swap(_orderedRecords);
    }
    _needsZSort = false;
}

GLProgram* Renderer::programFor(GLProgram* program, Texture2D* texture)
{
    // Untextured quads need a program that reads no texture.
    if (!texture && (!program || program->usesTexture())) return _colourProgram;
    return program ? program : _defaultProgram;
}

bool Renderer::replacesWhatIsBelow(const Entry& entry, const GLProgram* program) const
{
    const BlendFunc& blend = entry.blendFunc;
    if (blend == BlendFunc::DISABLE) return true;
    // Source alpha 1: both alpha blends give the source colour exactly.
    return entry.opaque && (program == _defaultProgram || program == _greyProgram) &&
           (blend == BlendFunc::ALPHA_PREMULTIPLIED || blend == BlendFunc::ALPHA_NON_PREMULTIPLIED);
}

void Renderer::batchCommands()
{
    _batches.clear();
    _drawnQuads = 0;
    _slots.assign(_quads.size() * 4, 0.0f);
    GLProgramCache* cache = GLProgramCache::getInstance();
    _defaultProgram = cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    _colourProgram = cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP);
    _greyProgram = cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_GRAYSCALE);

    for (const Entry& entry : _commands) {
        _drawnQuads += entry.quadCount;
        GLProgram* program = programFor(entry.program, entry.texture);
        const int capacity = program ? std::min(program->getTextureSlots(), _slotLimit) : 0;
        // Quads of a program that reads no texture take no slot.
        Texture2D* texture = capacity > 0 ? entry.texture : nullptr;
        Batch* batch = _batches.empty() ? nullptr : &_batches.back();
        if (batch && (batch->program != program || batch->blendFunc != entry.blendFunc ||
                      batch->firstQuad + batch->quadCount != entry.firstQuad)) {
            batch = nullptr;
        }
        int slot = 0;
        if (batch && texture) {
            // Newest texture first: runs of one texture are the common case.
            slot = batch->textureCount - 1;
            while (slot >= 0 && batch->textures[slot] != texture) --slot;
            if (slot < 0) {
                if (batch->textureCount < capacity) {
                    slot = batch->textureCount++;
                    batch->textures[slot] = texture;
                } else {
                    batch = nullptr;  // every slot taken
                }
            }
        }
        if (!batch) {
            _batches.emplace_back();
            batch = &_batches.back();
            batch->program = program;
            batch->blendFunc = entry.blendFunc;
            batch->firstQuad = entry.firstQuad;
            batch->opaque = true;
            slot = 0;
            if (texture) {
                batch->textures[0] = texture;
                batch->textureCount = 1;
            }
        }
        batch->quadCount += entry.quadCount;
        batch->opaque = batch->opaque && replacesWhatIsBelow(entry, program);
        if (slot != 0) {
            std::fill(_slots.begin() + static_cast<ptrdiff_t>(entry.firstQuad * 4),
                      _slots.begin() + static_cast<ptrdiff_t>((entry.firstQuad + entry.quadCount) * 4),
                      static_cast<float>(slot));
        }
    }
    for (Batch& batch : _batches) orderSlotsByKind(batch);
}

namespace {

// What a compiled shader of a software rasteriser is specialised on for the
// texture of one unit: its pixel format and whether each side is a power of
// two (sampling parameters are the same for every texture).
int samplerKind(Texture2D* texture)
{
    const auto powerOfTwo = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
    return static_cast<int>(texture->getPixelFormat()) * 4 + (powerOfTwo(texture->getPixelsWide()) ? 2 : 0) +
           (powerOfTwo(texture->getPixelsHigh()) ? 1 : 0);
}

} // namespace

void Renderer::orderSlotsByKind(Batch& batch)
{
    // Mesa's llvmpipe compiles a shader variant for every combination of
    // texture kinds it meets on the units a program declares, tens of ms each
    // in the middle of a frame. Slots in first-use order make the combination
    // depend on the order the textures come in; ordered by kind, every batch
    // with the same kinds of textures shares one variant. The slots of the
    // batch's vertices follow, so every quad keeps its texture.
    const int count = batch.textureCount;
    if (count < 2) return;
    int kinds[MAX_TEXTURE_SLOTS];
    bool ordered = true;
    for (int i = 0; i < count; ++i) {
        kinds[i] = samplerKind(batch.textures[i]);
        if (i > 0 && kinds[i] < kinds[i - 1]) ordered = false;
    }
    if (ordered) return;
    int order[MAX_TEXTURE_SLOTS];
    std::iota(order, order + count, 0);
    std::stable_sort(order, order + count, [&kinds](int a, int b) { return kinds[a] < kinds[b]; });
    Texture2D* textures[MAX_TEXTURE_SLOTS];
    float newSlot[MAX_TEXTURE_SLOTS];
    for (int i = 0; i < count; ++i) {
        textures[i] = batch.textures[order[i]];
        newSlot[order[i]] = static_cast<float>(i);
    }
    std::copy(textures, textures + count, batch.textures);
    const auto first = _slots.begin() + static_cast<ptrdiff_t>(batch.firstQuad * 4);
    const auto last = first + static_cast<ptrdiff_t>(batch.quadCount * 4);
    for (auto it = first; it != last; ++it) *it = newSlot[static_cast<int>(*it)];
}

} // namespace cocos2d
