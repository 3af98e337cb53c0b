/*
 * Builds a view that needs no window: creation checks the requested frame, then stores the name
 * and size through the base class, which does the resolution and touch work.
 */
#include "platform/glviewheadless.h"

namespace cocos2d {

GLViewHeadless* GLViewHeadless::create(const std::string& viewName)
{
    return createWithRect(viewName, Rect(0.0f, 0.0f, 960.0f, 640.0f));
}

GLViewHeadless* GLViewHeadless::createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor)
{
    auto* view = new (std::nothrow) GLViewHeadless();
    if (view && view->initWithRect(viewName, rect, frameZoomFactor)) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

bool GLViewHeadless::initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor)
{
    // NaN fails these tests too. Refusal leaves the view untouched, and createWithRect then
    // deletes it and returns null.
    if (!(rect.size.width > 0.0f) || !(rect.size.height > 0.0f) || !(frameZoomFactor > 0.0f)) {
        log("GLViewHeadless::initWithRect: refused frame %f x %f", static_cast<double>(rect.size.width),
            static_cast<double>(rect.size.height));
        return false;
    }
    setViewName(viewName);
    setFrameSize(rect.size.width, rect.size.height);
    return true;
}

} // namespace cocos2d
