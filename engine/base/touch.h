#pragma once
// One finger (or the mouse acting as one). Locations "in view" are in design
// resolution points with y growing downwards; the others are converted to GL
// coordinates (y growing upwards) through the Director.

#include "base/ref.h"
#include "math/vec2.h"

namespace cocos2d {

class Touch : public Ref {
public:
    enum class DispatchMode {
        ALL_AT_ONCE,
        ONE_BY_ONE
    };

    Touch() = default;

    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;
    Vec2 getStartLocation() const;
    Vec2 getDelta() const;
    Vec2 getLocationInView() const { return _point; }
    Vec2 getPreviousLocationInView() const { return _prevPoint; }
    Vec2 getStartLocationInView() const { return _startPoint; }

    // The first call also sets the start location.
    void setTouchInfo(int id, float x, float y);
    int getID() const { return _id; }

private:
    int _id = 0;
    bool _startPointCaptured = false;
    Vec2 _startPoint;
    Vec2 _point;
    Vec2 _prevPoint;
};

} // namespace cocos2d
