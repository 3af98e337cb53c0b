/*
 * Keeps a touch's start, previous and current points in view coordinates and converts them through
 * the Director on each request.
 */
#include "base/touch.h"

#include "base/director.h"

namespace cocos2d {

Vec2 Touch::getLocation() const
{
    return Director::getInstance()->convertToGL(_point);
}

Vec2 Touch::getPreviousLocation() const
{
    return Director::getInstance()->convertToGL(_prevPoint);
}

Vec2 Touch::getStartLocation() const
{
    return Director::getInstance()->convertToGL(_startPoint);
}

Vec2 Touch::getDelta() const
{
    // Subtracts converted points, so the delta follows the GL direction of y.
    return getLocation() - getPreviousLocation();
}

void Touch::setTouchInfo(int id, float x, float y)
{
    _id = id;
    _prevPoint = _point;
    _point = Vec2(x, y);
    // On the first call _prevPoint would still hold the default point; overwriting it makes the
    // first delta zero.
    if (!_startPointCaptured) {
        _startPoint = _point;
        _prevPoint = _point;
        _startPointCaptured = true;
    }
}

} // namespace cocos2d
