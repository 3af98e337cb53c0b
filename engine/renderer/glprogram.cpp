/*
 * Keeps a pair of shader sources and builds GL programs from them on demand for the GLX context
 * that is current. Initialising compiles nothing; the first prepare or use in a context does, and
 * later calls return early while the context, its serial and the lookup serial still match. A
 * fragment source that mentions cc_texel gets its sampler declarations added and is linked in two
 * forms, for all slots and for one sampler, between which use picks by texture count. Linking asks
 * the binary cache before it compiles. A new context must be announced through
 * notifyContextCreated, or builds of an old one could be mistaken for current.
 */
#include "renderer/glprogram.h"

#include <GL/glew.h>
#include <GL/glx.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/log.h"
#include "renderer/programbinarycache.h"
#include "renderer/renderer.h"

namespace cocos2d {

const char* GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP = "ShaderPositionTextureColor_noMVP";
const char* GLProgram::SHADER_NAME_POSITION_GRAYSCALE = "ShaderUIGrayScale";
const char* GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP = "ShaderPositionColor_noMVP";

// These names tie the C++ side to the shader text: compileAndLink binds the attributes by name and
// link looks the uniforms up by name, so a rename has to be made in the shaders too.
const char* GLProgram::ATTRIBUTE_NAME_POSITION = "a_position";
const char* GLProgram::ATTRIBUTE_NAME_COLOR = "a_color";
const char* GLProgram::ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";
const char* GLProgram::ATTRIBUTE_NAME_TEX_SLOT = "a_texSlot";
const char* GLProgram::UNIFORM_NAME_P_MATRIX = "CC_PMatrix";
const char* GLProgram::UNIFORM_NAME_SAMPLER0 = "CC_Texture0";

namespace {

// A new context can get the address of a destroyed one, so the pointer alone does not identify it;
// programs remember this number beside it.
unsigned int s_contextSerial = 0;
// Goes up when the lookup really changes. Programs are not told; each one notices the difference
// at its next prepare or use and rebuilds.
unsigned int s_lookupSerial = 0;
GLProgram::TextureLookup s_lookup = GLProgram::TextureLookup::AUTO;

// Vertices arrive in world space: only the projection is applied.
const char* kStandardVertex = R"(#version 120
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
attribute float a_texSlot;
uniform mat4 CC_PMatrix;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
varying float v_texSlot;
void main()
{
    gl_Position = CC_PMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
    v_texSlot = a_texSlot;
}
)";

// Found by a plain substring search of the fragment source, so the word appearing in a shader
// comment counts as well.
const char* kTexelFunction = "cc_texel";
constexpr int kSlots = Renderer::MAX_TEXTURE_SLOTS;

// The declarations a cc_texel program gets ahead of its own source, for
// `slots` samplers; the one-slot form (1) reads unit 0 only. Every vertex of a
// quad carries the same slot, so the interpolated value is that slot give or
// take rounding: the branches compare against half-way values and the index
// rounds.
std::string texelPrelude(GLProgram::TextureLookup lookup, int slots)
{
    std::string text = "varying float v_texSlot;\n";
    // The one-slot form names its sampler CC_Texture0 under either lookup, and link relies on that
    // when it sets the uniform.
    if (slots <= 1) {
        text += "uniform sampler2D CC_Texture0;\n";
        text += "vec4 cc_texel(vec2 uv)\n{\n    return texture2D(CC_Texture0, uv);\n}\n";
        return text;
    }
    // With indexing, an interpolated 2.9999 becomes int(3.4999) = 3, where plain truncation would
    // read slot 2. A lookup other than INDEXED gets the branches below.
    if (lookup == GLProgram::TextureLookup::INDEXED) {
        text += "uniform sampler2D CC_Textures[" + std::to_string(slots) + "];\n";
        text += "vec4 cc_texel(vec2 uv)\n{\n    return texture2D(CC_Textures[int(v_texSlot + 0.5)], uv);\n}\n";
        return text;
    }
    for (int i = 0; i < slots; ++i) text += "uniform sampler2D CC_Texture" + std::to_string(i) + ";\n";
    text += "vec4 cc_texel(vec2 uv)\n{\n";
    // For four slots the tests are below 0.5, 1.5 and 2.5, and what is left reads slot 3. A slot 2
    // that arrives as 1.9998 fails the second test and passes the third.
    for (int i = 0; i < slots - 1; ++i) {
        text += "    if (v_texSlot < " + std::to_string(i) + ".5) return texture2D(CC_Texture" + std::to_string(i) +
                ", uv);\n";
    }
    text += "    return texture2D(CC_Texture" + std::to_string(slots - 1) + ", uv);\n}\n";
    return text;
}

// Samplers a cc_texel program of the current context declares: the texture
// units the driver offers, at most kSlots (a program that declares more
// samplers than there are units does not link).
int contextSlots()
{
    // Starts at 0 so that a query that writes nothing ends up as one slot after the clamp.
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    return std::clamp(static_cast<int>(units), 1, kSlots);
}

// The source with the prelude after its #version line (GLSL wants that first).
std::string withPrelude(const std::string& source, const std::string& prelude)
{
    if (source.compare(0, 8, "#version") != 0) return prelude + source;
    const size_t lineEnd = source.find('\n');
    // A source that is only a version line lacks the line break that must part it from the
    // prelude.
    if (lineEnd == std::string::npos) return source + "\n" + prelude;
    return source.substr(0, lineEnd + 1) + prelude + source.substr(lineEnd + 1);
}

// Returns a shader the caller has to delete, or 0 after logging the compiler's text and deleting
// the failed shader.
GLuint compileShader(GLenum type, const std::string& source, const char* what)
{
    GLuint shader = glCreateShader(type);
    if (shader == 0) return 0;
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // At least one zero byte, so the log line gets a terminated string even when the driver
        // reports no text.
        std::vector<char> info(static_cast<size_t>(length > 0 ? length : 1), '\0');
        glGetShaderInfoLog(shader, static_cast<GLsizei>(info.size()), nullptr, info.data());
        log("GLProgram::build: the %s shader does not compile: %s", what, info.data());
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

bool GLProgram::isSoftwareRasteriser()
{
    if (!glXGetCurrentContext()) return false;
    // Starts at a value the serial does not begin with, so the first call with a context asks the
    // driver. After that the answer is kept until the serial changes.
    static unsigned int checkedSerial = ~0u;
    static bool software = false;
    if (checkedSerial != s_contextSerial) {
        checkedSerial = s_contextSerial;
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        software = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
                                std::strstr(renderer, "swrast"));
    }
    return software;
}

void GLProgram::notifyContextCreated() { ++s_contextSerial; }

unsigned int GLProgram::getContextSerial() { return s_contextSerial; }

// Setting the same lookup again keeps every build. A real change makes all programs rebuild at
// their next use, including those without cc_texel, because isBuiltForCurrentContext compares the
// serial for each.
void GLProgram::setTextureLookup(TextureLookup lookup)
{
    if (lookup == s_lookup) return;
    s_lookup = lookup;
    ++s_lookupSerial;
}

GLProgram::TextureLookup GLProgram::getTextureLookup() { return s_lookup; }

const char* GLProgram::getStandardVertexSource() { return kStandardVertex; }

GLProgram* GLProgram::createWithFragmentSource(const char* fShaderByteArray)
{
    return createWithByteArrays(kStandardVertex, fShaderByteArray);
}

// The result is autoreleased, so a caller that keeps it has to retain it. Success says only that
// both sources had text; compile errors show up at the first prepare or use.
GLProgram* GLProgram::createWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray)
{
    auto* program = new (std::nothrow) GLProgram();
    if (program && program->initWithByteArrays(vShaderByteArray, fShaderByteArray)) {
        program->autorelease();
        return program;
    }
    delete program;
    return nullptr;
}

bool GLProgram::initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray)
{
    // Checked before anything is released, so a refused call leaves an earlier pair of sources and
    // its builds as they were.
    if (!vShaderByteArray || !fShaderByteArray || !*vShaderByteArray || !*fShaderByteArray) {
        log("GLProgram::initWithByteArrays: a shader source is empty");
        return false;
    }
    releaseGL();
    _vertexSource = vShaderByteArray;
    _fragmentSource = fShaderByteArray;
    const bool texel = _fragmentSource.find(kTexelFunction) != std::string::npos;
    _usesTexture = texel || _fragmentSource.find(UNIFORM_NAME_SAMPLER0) != std::string::npos;
    // The slot count also records the kind of program: build treats more than one as a cc_texel
    // source that needs a prelude, 1 is a source naming CC_Texture0 itself, and 0 draws without a
    // texture.
    _textureSlots = texel ? kSlots : (_usesTexture ? 1 : 0);
    _buildFailed = false;
    return true;
}

GLProgram::~GLProgram() { releaseGL(); }

void GLProgram::releaseGL()
{
    // A program of another (perhaps destroyed) context cannot be deleted here.
    const bool current = _context == glXGetCurrentContext() && _contextSerial == s_contextSerial;
    // The handles are forgotten even when they may not be deleted: in another context the same
    // number could belong to a different program.
    for (Build& build : _builds) {
        if (build.program != 0 && current) glDeleteProgram(build.program);
        build = Build();
    }
    _context = nullptr;
    _builtSlots = 0;
    _builtLookup = TextureLookup::AUTO;
}

// Compiles both shaders and links them with the engine's attribute slots; 0
// (and a log line) when either does not compile or they do not link.
unsigned int GLProgram::compileAndLink(const std::string& fragmentSource) const
{
    GLuint vertex = compileShader(GL_VERTEX_SHADER, _vertexSource, "vertex");
    GLuint fragment = vertex ? compileShader(GL_FRAGMENT_SHADER, fragmentSource, "fragment") : 0;
    if (!vertex || !fragment) {
        if (vertex) glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Attribute locations take effect only at linking, so these calls, like the retrievable hint,
    // must come before glLinkProgram.
    glBindAttribLocation(program, VERTEX_ATTRIB_POSITION, ATTRIBUTE_NAME_POSITION);
    glBindAttribLocation(program, VERTEX_ATTRIB_COLOR, ATTRIBUTE_NAME_COLOR);
    glBindAttribLocation(program, VERTEX_ATTRIB_TEX_COORD, ATTRIBUTE_NAME_TEX_COORD);
    glBindAttribLocation(program, VERTEX_ATTRIB_TEX_SLOT, ATTRIBUTE_NAME_TEX_SLOT);
    if (ProgramBinaryCache::isSupported()) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glLinkProgram(program);
    // GL keeps attached shaders alive until the program goes, so marking them for deletion here
    // leaves nothing to clean up later, whether or not the link worked.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> info(static_cast<size_t>(length > 0 ? length : 1), '\0');
        glGetProgramInfoLog(program, static_cast<GLsizei>(info.size()), nullptr, info.data());
        log("GLProgram::build: program %s does not link: %s", _name.c_str(), info.data());
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Fills out only on success and returns 0 otherwise. It leaves the new program bound, since
// glUniform1i writes to the program in use.
unsigned int GLProgram::link(const std::string& fragmentSource, TextureLookup lookup, int samplers, Build& out)
{
    // Everything that decides the linked program, for the binary cache.
    std::string sources;
    // The attribute slots are part of the key because the same sources bound to other slots give a
    // different program.
    for (const auto& [slot, name] : {std::pair<int, const char*>{VERTEX_ATTRIB_POSITION, ATTRIBUTE_NAME_POSITION},
                                     {VERTEX_ATTRIB_COLOR, ATTRIBUTE_NAME_COLOR},
                                     {VERTEX_ATTRIB_TEX_COORD, ATTRIBUTE_NAME_TEX_COORD},
                                     {VERTEX_ATTRIB_TEX_SLOT, ATTRIBUTE_NAME_TEX_SLOT}}) {
        sources += std::string(name) + "=" + std::to_string(slot) + " ";
    }
    // The zero bytes keep the parts distinct; without them, text moved from the end of one source
    // to the start of the next would give the same key.
    sources += '\0' + _vertexSource + '\0' + fragmentSource;
    GLuint program = ProgramBinaryCache::load(sources);
    if (program == 0) {
        program = compileAndLink(fragmentSource);
        if (program == 0) return 0;
        ProgramBinaryCache::store(program, sources);
    }
    out = Build();
    out.program = program;
    // Is -1 when the shader does not use the matrix; use tests for that before it uploads.
    out.projectionLocation = glGetUniformLocation(program, UNIFORM_NAME_P_MATRIX);
    // Slot i reads texture unit i; set once, the units never move.
    glUseProgram(program);
    for (int i = 0; i < samplers; ++i) {
        // Has to follow the names texelPrelude declares: array elements for several indexed
        // samplers, numbered names otherwise. A name the program lacks gives -1 and is skipped, as
        // happens with untextured programs.
        const std::string name = samplers > 1 && lookup == TextureLookup::INDEXED
                                     ? "CC_Textures[" + std::to_string(i) + "]"
                                     : "CC_Texture" + std::to_string(i);
        const GLint location = glGetUniformLocation(program, name.c_str());
        if (location >= 0) glUniform1i(location, i);
    }
    return program;
}

bool GLProgram::build(TextureLookup lookup)
{
    const bool texel = _textureSlots > 1;
    const int slots = texel ? contextSlots() : 1;
    const std::string fragment = texel ? withPrelude(_fragmentSource, texelPrelude(lookup, slots)) : _fragmentSource;
    // Fails before the members below are recorded, so the caller can try again with another
    // lookup.
    if (!link(fragment, lookup, slots, _builds[FORM_ALL_SLOTS])) return false;
    _builtSlots = slots;
    // Without its one-sampler form the program still draws, with every batch in the full form.
    if (texel) {
        link(withPrelude(_fragmentSource, texelPrelude(lookup, 1)), lookup, 1, _builds[FORM_ONE_SLOT]);
    }
    _context = glXGetCurrentContext();
    _contextSerial = s_contextSerial;
    _lookupSerial = s_lookupSerial;
    // AUTO here marks a program whose source does not depend on a lookup.
    _builtLookup = texel ? lookup : TextureLookup::AUTO;
    return true;
}

bool GLProgram::isBuiltForCurrentContext(const void* context) const
{
    return _builds[FORM_ALL_SLOTS].program != 0 && _context == context && _contextSerial == s_contextSerial &&
           _lookupSerial == s_lookupSerial;
}

// A current build returns at once and a known failure is not repeated, so calling this for each
// draw costs a few comparisons.
bool GLProgram::buildForCurrentContext()
{
    const void* context = glXGetCurrentContext();
    if (!context) return false;
    if (isBuiltForCurrentContext(context)) return true;
    const bool sameContext = _context == context && _contextSerial == s_contextSerial;
    // A failed build is not retried in the same context with the same lookup.
    if (_buildFailed && sameContext && _lookupSerial == s_lookupSerial) return false;
    // Deletes the build of this context; an earlier window's is gone with it.
    releaseGL();
    TextureLookup lookup = s_lookup;
    if (lookup == TextureLookup::AUTO) {
        lookup = isSoftwareRasteriser() ? TextureLookup::INDEXED : TextureLookup::BRANCHES;
    }
    bool built = build(lookup);
    // Only an automatic choice falls back; a lookup set explicitly to INDEXED fails instead.
    // Programs without cc_texel are left out because their source would be the same the second
    // time.
    if (!built && s_lookup == TextureLookup::AUTO && lookup == TextureLookup::INDEXED && _textureSlots > 1) {
        // A driver that refuses the indexed form still takes the branches.
        built = build(TextureLookup::BRANCHES);
    }
    if (!built) {
        // releaseGL has cleared the context, so it is recorded again here; without it the early
        // test above would not recognise the failure, and every draw would compile and log anew.
        _buildFailed = true;
        _context = context;
        _contextSerial = s_contextSerial;
        _lookupSerial = s_lookupSerial;
        return false;
    }
    _buildFailed = false;
    return true;
}

// Lets a caller pay for compiling ahead of the first draw. A fresh build leaves one of its
// programs bound, so a program bound earlier has to be bound again.
bool GLProgram::prepare()
{
    if (!glXGetCurrentContext()) {
        log("GLProgram::prepare: no GL context for %s", _name.c_str());
        return false;
    }
    return buildForCurrentContext();
}

// Binds the form for textureCount. projection points to 16 floats in column order; null keeps the
// matrix the form already has.
bool GLProgram::use(const float* projection, int textureCount)
{
    if (!buildForCurrentContext()) return false;
    Build& build = _builds[formFor(textureCount)];
    glUseProgram(build.program);
    // Uniforms belong to a program object, so each form remembers its own matrix. After a change,
    // the form used first uploads it, and the other still holds the old one until its own next use
    // finds the difference.
    if (projection && build.projectionLocation >= 0 &&
        (!build.projectionSet || std::memcmp(projection, build.projection, sizeof(build.projection)) != 0)) {
        glUniformMatrix4fv(build.projectionLocation, 1, GL_FALSE, projection);
        std::memcpy(build.projection, projection, sizeof(build.projection));
        build.projectionSet = true;
    }
    return true;
}

} // namespace cocos2d
