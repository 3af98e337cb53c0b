// The floor of the launch measurement: the least a GL program does before its
// first frame here (GLFW window with an OpenGL 2.1 context, GLEW, one clear,
// one swap), the same platform steps the client takes. An argument WIDTHxHEIGHT
// sets the window's size (default 960x640). Started without the launch probe,
// it writes the launch line itself once its swap has returned: Mesa's
// software GLX returns from the swap only when the X server has taken the
// frame, so that time includes the server's work on the first present, which
// a program that goes on drawing also waits for.

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>

#include "launchreport.h"

int main(int argc, char** argv)
{
    int width = 960;
    int height = 640;
    if (argc > 1 && (std::sscanf(argv[1], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)) {
        std::fprintf(stderr, "launch_minimal_window: the size must be WIDTHxHEIGHT, not \"%s\"\n", argv[1]);
        return 2;
    }
    if (glfwInit() != GLFW_TRUE) {
        std::fprintf(stderr, "launch_minimal_window: GLFW cannot start (no display?)\n");
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(width, height, "minimal", nullptr, nullptr);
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
    launchreport::write();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
