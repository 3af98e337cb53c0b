#pragma once
// The cache clock: summed frame time in seconds, advanced only by the
// application delegate each frame. Last-use stamps of animation records and
// of the resource manager's texture records are values of it.

class AnimateClock {
public:
    double total = 0.0;
};

// The one process-wide clock, created zeroed on first use.
AnimateClock* getAnimateClock();
