#pragma once
// The programs by name. The built-in ones are made on first use: the default
// textured program (the one new sprites get), the grey one, and the one for
// plain coloured quads. The cache holds one reference to each program.

#include <string>

#include "base/map.h"

namespace cocos2d {

class GLProgram;

class GLProgramCache : public Ref {
public:
    static GLProgramCache* getInstance();
    static void destroyInstance();

    // null (logged) for an unknown name.
    GLProgram* getGLProgram(const std::string& key);
    // Stores the program under the key, replacing the previous one.
    void addGLProgram(GLProgram* program, const std::string& key);
    // Puts the built-in programs back (after a caller replaced one).
    void loadDefaultGLPrograms();
    // Builds every program in the current GL context now (a view does this
    // when it made its context, before the first frame needs them).
    void prepareGLPrograms();

private:
    GLProgramCache() = default;
    ~GLProgramCache() override = default;
    GLProgramCache(const GLProgramCache&) = delete;
    GLProgramCache& operator=(const GLProgramCache&) = delete;

    Map<std::string, GLProgram*> _programs;
};

} // namespace cocos2d
