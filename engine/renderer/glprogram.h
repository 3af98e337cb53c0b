#pragma once
// A drawing program: a vertex and a fragment shader (GLSL 1.20) over the
// renderer's vertex layout. The sources are kept; the GL program is built the
// first time it is used with a GL context current, and built again when a
// different context is current (each window has its own). Without a context
// (the headless view) a program is just its name and sources.
//
// Vertices reach the programs already in world space ("no MVP"): the vertex
// shader applies only the projection, uniform CC_PMatrix. Texture unit 0 is
// CC_Texture0.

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
    enum {
        VERTEX_ATTRIB_POSITION = 0,
        VERTEX_ATTRIB_COLOR = 1,
        VERTEX_ATTRIB_TEX_COORD = 2,
    };
    static const char* UNIFORM_NAME_P_MATRIX;
    static const char* UNIFORM_NAME_SAMPLER0;

    // null when a source is empty.
    static GLProgram* createWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray);
    bool initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray);

    // Makes the program current (building it first when needed) and sets the
    // projection (16 floats, column-major). false, logged once per build, when
    // there is no context or the sources do not compile or link.
    bool use(const float* projection);
    // The GL program id of the current context's build; 0 when not built.
    unsigned int getProgram() const { return _program; }
    // Whether the program uses a texture (the sampler is in its fragment source).
    bool usesTexture() const { return _usesTexture; }

    const std::string& getVertexSource() const { return _vertexSource; }
    const std::string& getFragmentSource() const { return _fragmentSource; }

    // Called by a view that made a new GL context: every program builds anew
    // when next used (a new context may reuse a destroyed one's address).
    static void notifyContextCreated();

    // The name the program cache last stored it under ("" when not cached).
    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }

protected:
    GLProgram() = default;
    ~GLProgram() override;

private:
    GLProgram(const GLProgram&) = delete;
    GLProgram& operator=(const GLProgram&) = delete;

    bool build();
    void releaseGL();

    std::string _vertexSource;
    std::string _fragmentSource;
    std::string _name;
    bool _usesTexture = false;
    unsigned int _program = 0;
    int _projectionLocation = -1;
    int _samplerLocation = -1;
    // The GL context the program was built in.
    const void* _context = nullptr;
    unsigned int _contextSerial = 0;
    bool _buildFailed = false;
};

} // namespace cocos2d
