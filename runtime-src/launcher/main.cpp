// Placeholder entry until the launcher lands: starts and exits cleanly.
#include "cocos2d.h"

int main()
{
    cocos2d::log("Quenmar: engine core only; the launcher is not built yet");
    return 0;
}
