#include "renderer/renderergl.h"

#include <GL/glew.h>
#include <GL/glx.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/log.h"
#include "math/mat4.h"
#include "renderer/glprogram.h"
#include "renderer/glprogramcache.h"
#include "renderer/renderer.h"
#include "renderer/texture2d.h"

namespace cocos2d {

namespace {

constexpr int kRing = 3;
constexpr int kSlots = Renderer::MAX_TEXTURE_SLOTS;
// The most quads one draw call takes: their vertices are numbered by 16-bit
// indices. A longer batch is drawn in parts.
constexpr size_t kQuadsPerDraw = 65536 / 4;
// The filler texture's side: not a power of two, like every padded texture.
constexpr int kBlankSide = 3;

// The GL objects of one context.
struct ContextState {
    const void* context = nullptr;
    unsigned int serial = 0;
    GLuint vertexBuffers[kRing] = {};
    size_t vertexCapacity[kRing] = {};
    int next = 0;
    GLuint indexBuffer = 0;
    size_t indexQuads = 0;
    // Stands in for a texture without pixels and fills the units a form
    // declares beyond a batch's textures: transparent, so it shows nothing,
    // and of the one kind textures have (sides that are not powers of two,
    // linear filtering, clamped), so a software rasteriser's shader variant
    // does not depend on how many textures a batch has.
    GLuint blankTexture = 0;
    int units = 1;
};

ContextState s_state;

void makeState(const void* context)
{
    // The objects of an earlier context went with it.
    s_state = ContextState();
    s_state.context = context;
    s_state.serial = GLProgram::getContextSerial();
    glGenBuffers(kRing, s_state.vertexBuffers);
    glGenBuffers(1, &s_state.indexBuffer);
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    s_state.units = std::clamp(static_cast<int>(units), 1, kSlots);
    if (units < kSlots) {
        log("RendererGL::prepareContext: the driver offers %d texture units; batches use %d textures at most",
            static_cast<int>(units), s_state.units);
    }
    Texture2D::setPadsPowerOfTwoSides(GLProgram::isSoftwareRasteriser());
    const unsigned char clear[kBlankSide * kBlankSide * 4] = {};
    glGenTextures(1, &s_state.blankTexture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s_state.blankTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kBlankSide, kBlankSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The state of the current context; null without one.
ContextState* currentState()
{
    const void* context = glXGetCurrentContext();
    if (!context) return nullptr;
    if (s_state.context != context || s_state.serial != GLProgram::getContextSerial()) makeState(context);
    return &s_state;
}

// Two triangles per quad over the corners tl, bl, tr, br, in 16-bit indices
// for at least `quads` quads and at most kQuadsPerDraw (grown by doubling).
void ensureIndices(ContextState& state, size_t quads)
{
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, state.indexBuffer);
    quads = std::min(quads, kQuadsPerDraw);
    if (state.indexQuads >= quads) return;
    size_t capacity = std::max<size_t>(state.indexQuads * 2, 1024);
    while (capacity < quads) capacity *= 2;
    capacity = std::min(capacity, kQuadsPerDraw);
    std::vector<GLushort> indices;
    indices.reserve(capacity * 6);
    for (size_t i = 0; i < capacity; ++i) {
        const auto base = static_cast<GLushort>(i * 4);
        for (GLushort corner : {0, 1, 2, 2, 1, 3}) indices.push_back(static_cast<GLushort>(base + corner));
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)), indices.data(),
                 GL_STATIC_DRAW);
    state.indexQuads = capacity;
}

// Writes the frame's vertices into the next buffer of the ring, each with its
// texture slot in place of its z coordinate: the quads are flat (z 0, and the
// position attribute reads x and y only), so one interleaved stream carries
// the slot and no second stream is written. The buffer is mapped and written
// once; a buffer of the ring is never one the frame before used, so the
// driver need not wait for it nor make new storage.
void streamVertices(ContextState& state, const Renderer& renderer)
{
    const auto& quads = renderer.getVertices();
    const auto& slots = renderer.getVertexSlots();
    const size_t vertexCount = quads.size() * 4;
    const size_t bytes = quads.size() * sizeof(V3F_C4B_T2F_Quad);
    const int index = state.next;
    state.next = (state.next + 1) % kRing;
    glBindBuffer(GL_ARRAY_BUFFER, state.vertexBuffers[index]);
    if (state.vertexCapacity[index] < bytes) {
        size_t capacity = std::max<size_t>(state.vertexCapacity[index] * 2, 64 * 1024);
        while (capacity < bytes) capacity *= 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
        state.vertexCapacity[index] = capacity;
    }
    void* mapped = GLEW_ARB_map_buffer_range ? glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes),
                                                                GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT)
                                             : glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
    const V3F_C4B_T2F* source = quads.empty() ? nullptr : &quads.front().tl;
    if (mapped) {
        auto* target = static_cast<V3F_C4B_T2F*>(mapped);
        for (size_t v = 0; v < vertexCount; ++v) {
            target[v] = source[v];
            target[v].vertices.z = slots[v];
        }
        if (glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE) return;
        log("RendererGL::drawBatches: the vertex buffer was lost while mapped; writing it again");
    }
    // Without a mapping the same vertices go through a copy.
    std::vector<V3F_C4B_T2F> copy(source, source + vertexCount);
    for (size_t v = 0; v < vertexCount; ++v) copy[v].vertices.z = slots[v];
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), copy.data());
}

// Points the attributes at the vertices from quad `firstQuad` on, so 16-bit
// indices from 0 reach them.
void pointAttributes(size_t firstQuad)
{
    const auto stride = static_cast<GLsizei>(sizeof(V3F_C4B_T2F));
    const size_t base = firstQuad * sizeof(V3F_C4B_T2F_Quad);
    const auto at = [base](size_t offset) {
        return reinterpret_cast<const void*>(static_cast<uintptr_t>(base + offset));
    };
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, stride,
                          at(offsetof(V3F_C4B_T2F, vertices)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          at(offsetof(V3F_C4B_T2F, colors)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          at(offsetof(V3F_C4B_T2F, texCoords)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_SLOT, 1, GL_FLOAT, GL_FALSE, stride,
                          at(offsetof(V3F_C4B_T2F, vertices) + offsetof(Vec3, z)));
}

// A software rasteriser compiles a shader variant at the first draw of each
// program form and blend state, a tenth of a second or more for the
// every-slot form: drawn here once each, outside the view, that happens while
// the client starts and not in the middle of play. The forms: the textured
// program's one-sampler and every-slot forms (every unit holding the filler,
// the kind every texture has) and the colour program, each without blending
// (opaque batches) and with the blend functions the engine names.
void drawEveryForm(ContextState& state)
{
    GLProgramCache* cache = GLProgramCache::getInstance();
    GLProgram* textured = cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    GLProgram* colour = cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP);
    // One quad beyond the right edge of clip space: clipped away whole, yet
    // every draw call still selects (and so compiles) its shader variant.
    V3F_C4B_T2F_Quad quad;
    const float x0 = 2.0f, x1 = 3.0f, y0 = 0.0f, y1 = 1.0f;
    quad.tl.vertices = Vec3(x0, y1, 0.0f);
    quad.bl.vertices = Vec3(x0, y0, 0.0f);
    quad.tr.vertices = Vec3(x1, y1, 0.0f);
    quad.br.vertices = Vec3(x1, y0, 0.0f);
    glBindBuffer(GL_ARRAY_BUFFER, state.vertexBuffers[0]);
    if (state.vertexCapacity[0] < sizeof quad) {
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, &quad, GL_STREAM_DRAW);
        state.vertexCapacity[0] = sizeof quad;
    } else {
        glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof quad, &quad);
    }
    ensureIndices(state, 1);
    pointAttributes(0);
    for (GLuint attribute : {GLProgram::VERTEX_ATTRIB_POSITION, GLProgram::VERTEX_ATTRIB_COLOR,
                             GLProgram::VERTEX_ATTRIB_TEX_COORD, GLProgram::VERTEX_ATTRIB_TEX_SLOT}) {
        glEnableVertexAttribArray(attribute);
    }
    for (int unit = 0; unit < state.units; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, state.blankTexture);
    }
    glActiveTexture(GL_TEXTURE0);

    const Mat4 identity;
    const BlendFunc blends[] = {BlendFunc::ALPHA_PREMULTIPLIED, BlendFunc::ALPHA_NON_PREMULTIPLIED,
                                BlendFunc::ADDITIVE};
    // Texture counts that pick each form: 1 the one-sampler form, 2 the every-slot one.
    const std::pair<GLProgram*, int> forms[] = {{textured, 1}, {textured, 2}, {colour, 0}};
    for (const auto& [program, textures] : forms) {
        if (!program || !program->use(identity.m, textures)) continue;
        glDisable(GL_BLEND);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        glEnable(GL_BLEND);
        for (const BlendFunc& blend : blends) {
            glBlendFunc(blend.src, blend.dst);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
    }

    for (GLuint attribute : {GLProgram::VERTEX_ATTRIB_POSITION, GLProgram::VERTEX_ATTRIB_COLOR,
                             GLProgram::VERTEX_ATTRIB_TEX_COORD, GLProgram::VERTEX_ATTRIB_TEX_SLOT}) {
        glDisableVertexAttribArray(attribute);
    }
    for (int unit = state.units - 1; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

} // namespace

void RendererGL::prepareContext()
{
    ContextState* state = currentState();
    if (!state) {
        log("RendererGL::prepareContext: no GL context");
        return;
    }
    GLProgramCache::getInstance()->prepareGLPrograms();
    if (GLProgram::isSoftwareRasteriser()) drawEveryForm(*state);
    glUseProgram(0);
}

int RendererGL::getTextureUnits()
{
    const ContextState* state = currentState();
    return state ? state->units : 0;
}

void RendererGL::drawBatches(Renderer& renderer, const Mat4& projection)
{
    if (renderer.getBatches().empty()) return;
    ContextState* state = currentState();
    if (!state) return;
    if (renderer.getTextureSlotLimit() > state->units) renderer.setTextureSlotLimit(state->units);

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    streamVertices(*state, renderer);
    ensureIndices(*state, renderer.getVertices().size());
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_SLOT);

    // What this pass has set; texture uploads between frames bind on unit 0,
    // so nothing is assumed from an earlier frame.
    GLProgram* currentProgram = nullptr;
    unsigned int currentName = 0;
    BlendFunc currentBlend;
    bool blendSet = false;
    bool blending = true;
    GLuint bound[kSlots];
    std::fill(std::begin(bound), std::end(bound), ~0u);
    int activeUnit = 0;
    glActiveTexture(GL_TEXTURE0);

    for (const Renderer::Batch& batch : renderer.getBatches()) {
        GLProgram* program = batch.program;
        if (!program) continue;
        // A cc_texel program has a cheaper form for batches of one texture.
        if (program != currentProgram || program->getProgram(batch.textureCount) != currentName) {
            if (!program->use(projection.m, batch.textureCount)) continue;
            currentProgram = program;
            currentName = program->getProgram(batch.textureCount);
        }
        if (batch.opaque != !blending) {
            blending = !batch.opaque;
            if (blending) {
                glEnable(GL_BLEND);
            } else {
                glDisable(GL_BLEND);
            }
        }
        if (blending && (!blendSet || batch.blendFunc != currentBlend)) {
            glBlendFunc(batch.blendFunc.src, batch.blendFunc.dst);
            currentBlend = batch.blendFunc;
            blendSet = true;
        }
        GLuint names[kSlots];
        for (int slot = 0; slot < batch.textureCount; ++slot) {
            Texture2D* texture = batch.textures[slot];
            // A first use uploads the pixels, binding the texture on the active unit.
            const bool uploaded = texture->isUploaded();
            names[slot] = texture->getName();
            if (!uploaded) bound[activeUnit] = ~0u;
            if (names[slot] == 0) names[slot] = state->blankTexture;
        }
        // Units the form declares beyond the batch's textures are never read,
        // but a software rasteriser specialises its shader on what they hold:
        // they get the filler, of the kind every texture has.
        const int declared = batch.textureCount > 1 ? program->getFormSamplers(batch.textureCount) : 0;
        const int units = std::max(batch.textureCount, declared);
        for (int slot = batch.textureCount; slot < units; ++slot) names[slot] = state->blankTexture;
        for (int slot = 0; slot < units; ++slot) {
            if (bound[slot] == names[slot]) continue;
            if (activeUnit != slot) {
                glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(slot));
                activeUnit = slot;
            }
            glBindTexture(GL_TEXTURE_2D, names[slot]);
            bound[slot] = names[slot];
        }
        for (size_t done = 0; done < batch.quadCount; done += kQuadsPerDraw) {
            const size_t quads = std::min(kQuadsPerDraw, batch.quadCount - done);
            pointAttributes(batch.firstQuad + done);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_SHORT, nullptr);
        }
    }

    glDisableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
    glDisableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
    glDisableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
    glDisableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_SLOT);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (activeUnit != 0) glActiveTexture(GL_TEXTURE0);
    if (!blending) glEnable(GL_BLEND);
    glUseProgram(0);
}

} // namespace cocos2d
