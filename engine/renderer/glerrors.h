#pragma once
// GL errors are sticky until read: a call that checks glGetError for its own
// outcome first reads away those earlier calls left.

#include <GL/glew.h>

namespace cocos2d {

inline void discardGLErrors()
{
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

} // namespace cocos2d
