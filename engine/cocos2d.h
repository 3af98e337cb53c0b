#pragma once
// Everything of the engine layer that game code includes in one line.

#include "base/ccmacros.h"
#include "base/log.h"
#include "base/clock.h"
#include "base/ref.h"
#include "base/autoreleasepool.h"
#include "base/scriptenginemanager.h"
#include "base/vector.h"
#include "base/map.h"
#include "base/types.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "math/size.h"
#include "math/rect.h"
#include "math/mat4.h"
