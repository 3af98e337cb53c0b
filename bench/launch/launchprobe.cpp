// Loaded with LD_PRELOAD into a program under measurement: the first time the
// program presents a frame of its own (the GLX swap hands the back buffer to
// the X server through one of these calls), the probe writes the monotonic clock in
// nanoseconds and its peak resident memory in kB to the file named by
// QUENMAR_LAUNCH_PROBE_FILE and ends the process at once. The launch
// benchmarks read them.

#include <dlfcn.h>
#include <unistd.h>

#include "launchreport.h"

namespace {

[[noreturn]] void reportFirstPresent()
{
    launchreport::write();
    _exit(0);
}

// Puts smaller than this are not frames: GLFW's start-up already puts its
// cursor picture (Xcursor, at most 256 x 256 pixels in large themes) with
// XPutImage, long before a GL context exists. Every window measured here is
// larger.
constexpr unsigned long kLeastFramePixels = 300UL * 300UL;

// GLFW clears and presents a new window's buffer inside glfwCreateWindow,
// before the program can draw (or even load its GL entry points): that black
// buffer is not the program's frame, so puts during window creation are not
// counted.
int s_creatingWindow = 0;

bool isFirstFrame(unsigned long width, unsigned long height)
{
    return s_creatingWindow == 0 && width * height >= kLeastFramePixels;
}

template <typename Function> Function realFunction(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// Software GLX (Mesa's swrast under Xvfb) presents with XPutImage or
// XShmPutImage; direct rendering with the Present extension.
extern "C" {
int XPutImage(void* display, unsigned long drawable, void* gc, void* image, int srcX, int srcY, int destX, int destY,
              unsigned int width, unsigned int height)
{
    if (isFirstFrame(width, height)) reportFirstPresent();
    using Put = int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned int, unsigned int);
    static const Put real = realFunction<Put>("XPutImage");
    return real ? real(display, drawable, gc, image, srcX, srcY, destX, destY, width, height) : 0;
}
int XShmPutImage(void* display, unsigned long drawable, void* gc, void* image, int srcX, int srcY, int destX,
                 int destY, unsigned int width, unsigned int height, int sendEvent)
{
    if (isFirstFrame(width, height)) reportFirstPresent();
    using Put = int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned int, unsigned int, int);
    static const Put real = realFunction<Put>("XShmPutImage");
    return real ? real(display, drawable, gc, image, srcX, srcY, destX, destY, width, height, sendEvent) : 0;
}
void* glfwCreateWindow(int width, int height, const char* title, void* monitor, void* share)
{
    using Create = void* (*)(int, int, const char*, void*, void*);
    static const Create real = realFunction<Create>("glfwCreateWindow");
    if (!real) return nullptr;
    ++s_creatingWindow;
    void* window = real(width, height, title, monitor, share);
    --s_creatingWindow;
    return window;
}
struct ProbeCookie {
    unsigned int sequence;
};
using PresentPixmap = ProbeCookie (*)(void*, unsigned int, unsigned int, unsigned int, unsigned int, unsigned int,
                                      short, short, unsigned int, unsigned int, unsigned int, unsigned int,
                                      unsigned long long, unsigned long long, unsigned long long, unsigned int,
                                      const void*);
// Both Present requests take the same arguments: outside window creation
// the first one ends the process; during it, it goes on to libxcb-present.
#define QUENMAR_PROBE_PRESENT(name)                                                                              \
    ProbeCookie name(void* c, unsigned int window, unsigned int pixmap, unsigned int serial, unsigned int valid, \
                     unsigned int update, short x, short y, unsigned int crtc, unsigned int waitFence,           \
                     unsigned int idleFence, unsigned int options, unsigned long long targetMsc,                 \
                     unsigned long long divisor, unsigned long long remainder, unsigned int notifies,            \
                     const void* notifiesList)                                                                   \
    {                                                                                                            \
        if (s_creatingWindow == 0) reportFirstPresent();                                                         \
        static const PresentPixmap real = realFunction<PresentPixmap>(#name);                                    \
        return real ? real(c, window, pixmap, serial, valid, update, x, y, crtc, waitFence, idleFence, options,  \
                           targetMsc, divisor, remainder, notifies, notifiesList)                                \
                    : ProbeCookie{0};                                                                            \
    }
QUENMAR_PROBE_PRESENT(xcb_present_pixmap)
QUENMAR_PROBE_PRESENT(xcb_present_pixmap_checked)
#undef QUENMAR_PROBE_PRESENT
}
