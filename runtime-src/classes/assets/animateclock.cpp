/*
 * A function-local static holds the clock, so the returned pointer stays valid until static
 * destruction.
 */
#include "assets/animateclock.h"

AnimateClock* getAnimateClock()
{
    static AnimateClock clock;
    return &clock;
}
