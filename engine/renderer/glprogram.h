#pragma once
// A drawing program: a vertex and a fragment shader (GLSL 1.20) over the
// renderer's vertex layout. The sources are kept; the GL program is built the
// first time it is used with a GL context current, and built again when a
// different context is current (each window has its own). Without a context
// (the headless view) a program is just its name and sources.
//
// Vertices reach the programs already in world space ("no MVP"): the vertex
// shader applies only the projection, uniform CC_PMatrix.
//
// Textures: a fragment shader that calls `vec4 cc_texel(vec2 uv)` reads the
// texture of the vertex's slot (attribute a_texSlot, forwarded by the vertex
// shader as `varying float v_texSlot`), so one draw call spans up to
// Renderer::MAX_TEXTURE_SLOTS textures (fewer when the driver offers fewer
// texture units: the program declares one sampler per unit it may use). The
// function and its samplers are declared by the program itself: the source
// must not declare them. A
// fragment shader that reads `CC_Texture0` instead is a one-texture program
// (texture unit 0): its batches break on every texture change. A cc_texel
// program also builds a one-sampler form of itself (cc_texel reads unit 0),
// used for batches of a single texture: the same texel, without the per-pixel
// choice of sampler, which software rasterisers pay for. Batches of more
// textures use the every-slot form, their unused units holding one filler
// texture: a software rasteriser compiles a shader variant for what every
// declared unit holds, so with textures of one kind (Texture2D pads them
// under such a rasteriser) each form and blend state is one variant, which
// the GL view draws once when its context is made. A new program
// is easiest made with createWithFragmentSource, which pairs a fragment
// shader with the standard vertex shader.

#include <string>

#include "base/ref.h"

namespace cocos2d {

class GLProgram : public Ref {
public:
    // Names of the built-in programs in the program cache.
    static const char* SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP;
    static const char* SHADER_NAME_POSITION_GRAYSCALE;
    static const char* SHADER_NAME_POSITION_COLOR_NO_MVP;

    // Attribute names and the locations they are bound to.
    static const char* ATTRIBUTE_NAME_POSITION;
    static const char* ATTRIBUTE_NAME_COLOR;
    static const char* ATTRIBUTE_NAME_TEX_COORD;
    static const char* ATTRIBUTE_NAME_TEX_SLOT;
    enum {
        VERTEX_ATTRIB_POSITION = 0,
        VERTEX_ATTRIB_COLOR = 1,
        VERTEX_ATTRIB_TEX_COORD = 2,
        VERTEX_ATTRIB_TEX_SLOT = 3,
    };
    static const char* UNIFORM_NAME_P_MATRIX;
    static const char* UNIFORM_NAME_SAMPLER0;

    // null when a source is empty.
    static GLProgram* createWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray);
    bool initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray);
    // The standard vertex shader with this fragment shader.
    static GLProgram* createWithFragmentSource(const char* fShaderByteArray);
    // The standard vertex shader: projection, colour, texture coordinate and slot.
    static const char* getStandardVertexSource();

    // Builds the program in the current context if it is not built yet, so
    // that the first frame does not wait for the shader compiler. false
    // (logged) without a context or when the sources do not build.
    bool prepare();
    // Makes the program current (building it first when needed) and sets the
    // projection (16 floats, column-major) when it differs from the last one
    // set. A draw that reads one texture (textureCount 1) uses the
    // one-sampler form of a cc_texel program, a draw of more the every-slot
    // form. false, logged once per build, when there is no context or the
    // sources do not compile or link.
    bool use(const float* projection, int textureCount = 0);
    // The GL program id of the current context's build for draws of
    // `textureCount` textures (0: the program's own form); 0 when not built
    // (use() builds a form a batch needs first).
    unsigned int getProgram(int textureCount = 0) const { return _builds[formFor(textureCount)].program; }
    // Samplers the form use() takes for `textureCount` textures declares (the
    // units a draw of that form reads); 0 when not built.
    int getFormSamplers(int textureCount) const
    {
        const int form = formFor(textureCount);
        if (_builds[form].program == 0) return 0;
        return form == FORM_ONE_SLOT ? 1 : (_textureSlots > 1 ? _builtSlots : _textureSlots);
    }
    // Whether the program uses a texture (the sampler is in its fragment source).
    bool usesTexture() const { return _usesTexture; }
    // Textures one draw call of this program can read: MAX_TEXTURE_SLOTS for
    // cc_texel programs (the renderer's slot limit lowers it to the units of
    // the driver), 1 for CC_Texture0 ones, 0 without a texture.
    int getTextureSlots() const { return _textureSlots; }

    // How cc_texel picks the sampler. BRANCHES: a chain of branches with
    // constant sampler indexes (GLSL 1.20 on any driver). INDEXED: a sampler
    // array indexed by the slot, for software rasterisers, which run every
    // branch of a chain for each pixel but shade one primitive at a time, so
    // the index is the same across the pixels shaded together. AUTO (the
    // default): INDEXED on software rasterisers, else BRANCHES. Programs
    // build again when next used after a change.
    enum class TextureLookup { AUTO, BRANCHES, INDEXED };
    static void setTextureLookup(TextureLookup lookup);
    static TextureLookup getTextureLookup();
    // The form the current build uses (AUTO resolved); AUTO when not built.
    TextureLookup getBuiltTextureLookup() const { return _builtLookup; }

    const std::string& getVertexSource() const { return _vertexSource; }
    const std::string& getFragmentSource() const { return _fragmentSource; }

    // Whether the current context draws with a software rasteriser (Mesa's
    // llvmpipe, softpipe or swrast); false without a context.
    static bool isSoftwareRasteriser();

    // Called by a view that made a new GL context: every program builds anew
    // when next used (a new context may reuse a destroyed one's address).
    static void notifyContextCreated();
    // Changes with every notifyContextCreated: GL objects made under another
    // serial belong to another context.
    static unsigned int getContextSerial();

    // The name the program cache last stored it under ("" when not cached).
    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }

protected:
    GLProgram() = default;
    ~GLProgram() override;

private:
    GLProgram(const GLProgram&) = delete;
    GLProgram& operator=(const GLProgram&) = delete;

    // One GL program: the program's own form (every slot), or the
    // one-sampler form for batches of one texture.
    struct Build {
        unsigned int program = 0;
        int projectionLocation = -1;
        float projection[16] = {};
        bool projectionSet = false;
    };
    // FORM_ALL_SLOTS declares a sampler for every slot, FORM_ONE_SLOT one;
    // both are built together. Software rasterisers compile a variant of
    // every form a draw meets, so there are only these two.
    enum { FORM_ALL_SLOTS = 0, FORM_ONE_SLOT = 1, FORMS = 2 };
    int formFor(int textureCount) const
    {
        if (_textureSlots <= 1 || textureCount != 1 || _builds[FORM_ONE_SLOT].program == 0) return FORM_ALL_SLOTS;
        return FORM_ONE_SLOT;
    }
    unsigned int compileAndLink(const std::string& fragment) const;
    unsigned int link(const std::string& fragment, TextureLookup lookup, int samplers, Build& build);

    bool isBuiltForCurrentContext(const void* context) const;
    bool buildForCurrentContext();
    bool build(TextureLookup lookup);
    void releaseGL();

    std::string _vertexSource;
    std::string _fragmentSource;
    std::string _name;
    bool _usesTexture = false;
    int _textureSlots = 0;
    // Samplers the every-slot form of the current build declares.
    int _builtSlots = 0;
    Build _builds[FORMS];
    TextureLookup _builtLookup = TextureLookup::AUTO;
    // The GL context the program was built in.
    const void* _context = nullptr;
    unsigned int _contextSerial = 0;
    unsigned int _lookupSerial = 0;
    bool _buildFailed = false;
};

} // namespace cocos2d
