/*
 * Keeps one shared table of drawing programs under string keys and fills it with the built-in ones
 * when it is first asked for. Lookups hand out the stored pointer, and prepareGLPrograms builds
 * whatever the table holds at that moment.
 */
#include "renderer/glprogramcache.h"

#include <new>

#include "base/log.h"
#include "renderer/glprogram.h"

namespace cocos2d {

namespace {

GLProgramCache* s_programCache = nullptr;

const char* kFragmentTextureColor = R"(#version 120
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main()
{
    gl_FragColor = v_fragmentColor * cc_texel(v_texCoord);
}
)";

// Luminance of the (premultiplied) texel, then the vertex colour and opacity
// as in the default program.
const char* kFragmentGrayscale = R"(#version 120
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main()
{
    vec4 c = cc_texel(v_texCoord);
    float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = v_fragmentColor * vec4(grey, grey, grey, c.a);
}
)";

// Calls no cc_texel and names no sampler, so the renderer can use it for quads without a texture.
const char* kFragmentColor = R"(#version 120
varying vec4 v_fragmentColor;
void main()
{
    gl_FragColor = v_fragmentColor;
}
)";

} // namespace

GLProgramCache* GLProgramCache::getInstance()
{
    if (!s_programCache) {
        s_programCache = new (std::nothrow) GLProgramCache();
        s_programCache->loadDefaultGLPrograms();
    }
    return s_programCache;
}

void GLProgramCache::destroyInstance()
{
    if (!s_programCache) return;
    GLProgramCache* cache = s_programCache;
    // Cleared before the release, so a getInstance call made during destruction cannot return the
    // dying cache. A later getInstance starts again with the built-in programs only.
    s_programCache = nullptr;
    cache->release();
}

void GLProgramCache::loadDefaultGLPrograms()
{
    struct Builtin {
        const char* name;
        const char* fragment;
    };
    for (const Builtin& b : {Builtin{GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, kFragmentTextureColor},
                             Builtin{GLProgram::SHADER_NAME_POSITION_GRAYSCALE, kFragmentGrayscale},
                             Builtin{GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP, kFragmentColor}}) {
        if (GLProgram* program = GLProgram::createWithFragmentSource(b.fragment)) {
            addGLProgram(program, b.name);
        }
    }
}

void GLProgramCache::prepareGLPrograms()
{
    // The result is ignored: one program that does not build leaves the others to be tried.
    for (auto& entry : _programs) entry.second->prepare();
}

GLProgram* GLProgramCache::getGLProgram(const std::string& key)
{
    GLProgram* program = _programs.at(key);
    if (!program) log("GLProgramCache::getGLProgram: no program named %s", key.c_str());
    return program;
}

void GLProgramCache::addGLProgram(GLProgram* program, const std::string& key)
{
    if (!program) {
        log("GLProgramCache::addGLProgram: null program for %s", key.c_str());
        return;
    }
    // The name follows the latest key: a program added as "a" and then "b" is found under both,
    // but getName gives "b".
    program->setName(key);
    _programs.insert(key, program);
}

} // namespace cocos2d
