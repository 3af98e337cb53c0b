// The floor of the launch measurement: the least a GL program does before its
// first frame here (GLFW window with an OpenGL 2.1 context, GLEW, one clear,
// one swap), the same platform steps the client takes.

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>

int main()
{
    if (glfwInit() != GLFW_TRUE) {
        std::fprintf(stderr, "launch_minimal_window: GLFW cannot start (no display?)\n");
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(960, 640, "minimal", nullptr, nullptr);
    if (!window) {
        std::fprintf(stderr, "launch_minimal_window: no OpenGL 2.1 window\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
        std::fprintf(stderr, "launch_minimal_window: GLEW cannot load the entry points\n");
        glfwTerminate();
        return 1;
    }
    glfwSwapInterval(0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(window);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
