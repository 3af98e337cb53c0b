#pragma once
// The frame-time record (-frame-times FILE): one line per drawn frame, for
// benchmarks that play the client and look for hitches. After a header line
// starting with '#', a line holds the frame's number (the Director's total
// frames before it, which a script reads as getTotalFrames while the frame
// runs) and three figures in milliseconds: the monotonic clock
// (CLOCK_MONOTONIC) when the frame's draw pass ended, the wall time since the
// previous frame's draw pass ended (the frame period a player sees, the wait
// for the next frame included) and the main thread's CPU time in that period. The first frame's period runs from the
// start of the record. Lines are flushed as they are written, so a reader may follow the file while the client runs and
// a client ended by a signal loses none. Main thread only.

#include <cstdio>
#include <memory>
#include <string>

namespace cocos2d {
class EventDispatcher;
class EventListenerCustom;
} // namespace cocos2d

class FrameTimeRecord {
public:
    // Writes the header and records every frame the Director draws from now
    // on, for as long as the record exists. Null (logged) when the file
    // cannot be written.
    static std::unique_ptr<FrameTimeRecord> start(const std::string& path);
    ~FrameTimeRecord();
    FrameTimeRecord(const FrameTimeRecord&) = delete;
    FrameTimeRecord& operator=(const FrameTimeRecord&) = delete;

    // Lines written so far (the header not counted).
    long getFrames() const { return _frames; }

private:
    struct FileCloser {
        void operator()(FILE* file) const { std::fclose(file); }
    };

    explicit FrameTimeRecord(FILE* file);
    // Writes the line of a frame whose draw pass just ended.
    void recordFrame();

    std::unique_ptr<FILE, FileCloser> _file;
    double _lastWallMs = 0.0;
    double _lastCpuMs = 0.0;
    long _frames = 0;
    // Both retained, so the listener is removed from the dispatcher it was
    // added to even when the Director has gone first.
    cocos2d::EventDispatcher* _dispatcher = nullptr;
    cocos2d::EventListenerCustom* _listener = nullptr;
};
