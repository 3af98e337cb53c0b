#include "renderer/renderergl.h"

#include <GL/glew.h>

#include <cstddef>
#include <vector>

#include "math/mat4.h"
#include "renderer/glprogram.h"
#include "renderer/glprogramcache.h"
#include "renderer/renderer.h"
#include "renderer/texture2d.h"

namespace cocos2d {

namespace {

// Two triangles per quad over the corners tl, bl, tr, br; grown on demand.
const std::vector<GLuint>& quadIndices(size_t quadCount)
{
    static std::vector<GLuint> indices;
    const size_t have = indices.size() / 6;
    if (have < quadCount) {
        indices.reserve(quadCount * 6);
        for (size_t i = have; i < quadCount; ++i) {
            const auto base = static_cast<GLuint>(i * 4);
            for (GLuint corner : {0u, 1u, 2u, 2u, 1u, 3u}) indices.push_back(base + corner);
        }
    }
    return indices;
}

} // namespace

void RendererGL::drawBatches(const Renderer& renderer, const Mat4& projection)
{
    const auto& quads = renderer.getVertices();
    const auto& batches = renderer.getBatches();
    if (quads.empty() || batches.empty()) return;
    const std::vector<GLuint>& indices = quadIndices(quads.size());

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);

    const auto* base = reinterpret_cast<const unsigned char*>(quads.data());
    const auto stride = static_cast<GLsizei>(sizeof(V3F_C4B_T2F));
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(V3F_C4B_T2F, vertices));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          base + offsetof(V3F_C4B_T2F, colors));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(V3F_C4B_T2F, texCoords));

    GLProgramCache* cache = GLProgramCache::getInstance();
    for (const Renderer::Batch& batch : batches) {
        GLProgram* program = batch.program;
        // Untextured quads need a program that reads no texture.
        if (!batch.texture && (!program || program->usesTexture())) {
            program = cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP);
        } else if (!program) {
            program = cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
        }
        if (!program || !program->use(projection.m)) continue;
        GLuint name = 0;
        if (batch.texture) {
            name = batch.texture->getName();
            if (name == 0) continue;  // no pixels: nothing to show
        }
        glBindTexture(GL_TEXTURE_2D, name);
        glBlendFunc(batch.blendFunc.src, batch.blendFunc.dst);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.quadCount * 6), GL_UNSIGNED_INT,
                       indices.data() + batch.firstQuad * 6);
    }

    glDisableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
    glDisableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
    glDisableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace cocos2d
