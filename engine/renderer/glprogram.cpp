#include "renderer/glprogram.h"

#include <GL/glew.h>
#include <GL/glx.h>

#include <new>
#include <vector>

#include "base/log.h"

namespace cocos2d {

const char* GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP = "ShaderPositionTextureColor_noMVP";
const char* GLProgram::SHADER_NAME_POSITION_GRAYSCALE = "ShaderUIGrayScale";
const char* GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP = "ShaderPositionColor_noMVP";

const char* GLProgram::ATTRIBUTE_NAME_POSITION = "a_position";
const char* GLProgram::ATTRIBUTE_NAME_COLOR = "a_color";
const char* GLProgram::ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";
const char* GLProgram::UNIFORM_NAME_P_MATRIX = "CC_PMatrix";
const char* GLProgram::UNIFORM_NAME_SAMPLER0 = "CC_Texture0";

namespace {

unsigned int s_contextSerial = 0;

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
        std::vector<char> info(static_cast<size_t>(length > 0 ? length : 1), '\0');
        glGetShaderInfoLog(shader, static_cast<GLsizei>(info.size()), nullptr, info.data());
        log("GLProgram::build: the %s shader does not compile: %s", what, info.data());
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

void GLProgram::notifyContextCreated() { ++s_contextSerial; }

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
    if (!vShaderByteArray || !fShaderByteArray || !*vShaderByteArray || !*fShaderByteArray) {
        log("GLProgram::initWithByteArrays: a shader source is empty");
        return false;
    }
    releaseGL();
    _vertexSource = vShaderByteArray;
    _fragmentSource = fShaderByteArray;
    _usesTexture = _fragmentSource.find(UNIFORM_NAME_SAMPLER0) != std::string::npos;
    _buildFailed = false;
    return true;
}

GLProgram::~GLProgram() { releaseGL(); }

void GLProgram::releaseGL()
{
    // A program of another (perhaps destroyed) context cannot be deleted here.
    if (_program != 0 && _context == glXGetCurrentContext() && _contextSerial == s_contextSerial) {
        glDeleteProgram(_program);
    }
    _program = 0;
    _context = nullptr;
    _projectionLocation = -1;
    _samplerLocation = -1;
}

bool GLProgram::build()
{
    GLuint vertex = compileShader(GL_VERTEX_SHADER, _vertexSource, "vertex");
    GLuint fragment = vertex ? compileShader(GL_FRAGMENT_SHADER, _fragmentSource, "fragment") : 0;
    if (!vertex || !fragment) {
        if (vertex) glDeleteShader(vertex);
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glBindAttribLocation(program, VERTEX_ATTRIB_POSITION, ATTRIBUTE_NAME_POSITION);
    glBindAttribLocation(program, VERTEX_ATTRIB_COLOR, ATTRIBUTE_NAME_COLOR);
    glBindAttribLocation(program, VERTEX_ATTRIB_TEX_COORD, ATTRIBUTE_NAME_TEX_COORD);
    glLinkProgram(program);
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
        return false;
    }
    _program = program;
    _context = glXGetCurrentContext();
    _contextSerial = s_contextSerial;
    _projectionLocation = glGetUniformLocation(program, UNIFORM_NAME_P_MATRIX);
    _samplerLocation = glGetUniformLocation(program, UNIFORM_NAME_SAMPLER0);
    return true;
}

bool GLProgram::use(const float* projection)
{
    const void* context = glXGetCurrentContext();
    if (!context) return false;
    const bool sameContext = _context == context && _contextSerial == s_contextSerial;
    if (_program == 0 || !sameContext) {
        // A failed build is not retried in the same context.
        if (_buildFailed && sameContext) return false;
        // The program of an earlier window's context is gone with it.
        _program = 0;
        if (!build()) {
            _buildFailed = true;
            _context = context;
            _contextSerial = s_contextSerial;
            return false;
        }
        _buildFailed = false;
    }
    glUseProgram(_program);
    if (projection && _projectionLocation >= 0) glUniformMatrix4fv(_projectionLocation, 1, GL_FALSE, projection);
    if (_samplerLocation >= 0) glUniform1i(_samplerLocation, 0);
    return true;
}

} // namespace cocos2d
