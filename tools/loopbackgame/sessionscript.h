#pragma once
// What the loopback game server does with each client: steps played in order
// from the moment the client connects (each after its own delay, in real
// milliseconds), and answers sent whenever a message with a given code
// arrives, independent of the steps.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "loopbackgame/wirecodec.h"

namespace loopback {

class SessionScript {
public:
    enum class Kind {
        Frame,  // one frame around the payload
        Raw,    // the bytes as they are (split frames, bad heads, garbage)
        Expect, // wait until a message with the code arrives; unmet after the time-out
        Stall,  // neither read nor write for delayMs
        Close,  // close the connection
        Repeat, // after delayMs, go on with step `target` again (a session that runs until the client leaves)
    };

    struct Step {
        Kind kind = Kind::Frame;
        Bytes bytes;
        int delayMs = 0;
        int16_t code = 0;
        int timeoutMs = 0;
        size_t target = 0;
        // A label of the caller's (the hostile session's kind of damage); -1: none.
        int tag = -1;
    };

    SessionScript& send(const Bytes& payload, int delayMs = 0);
    SessionScript& sendRaw(const Bytes& bytes, int delayMs = 0);
    // count pseudo-random bytes from a fixed seed, so a run can be repeated.
    SessionScript& garbage(size_t count, uint32_t seed = 1, int delayMs = 0);
    SessionScript& expect(int16_t code, int timeoutMs = 10000);
    SessionScript& stall(int ms);
    SessionScript& close(int delayMs = 0);
    // Labels the step added last (nothing when there is none).
    SessionScript& tag(int label);
    // A client that connects after another has played past step `step` plays
    // steps 0 .. step - 1 (an opening) and then goes on where the furthest
    // client got, instead of playing everything again. 0: every client plays
    // from the start.
    SessionScript& resumeAfter(size_t step);
    size_t resumeStep() const { return _resumeAfter; }
    // After delayMs, plays the steps from index step on again, for ever.
    SessionScript& repeatFrom(size_t step, int delayMs = 0);
    // Each message with this code (the first 16 bits of a frame) gets these
    // payloads back, one frame each. Heartbeats (0x7600) are answered too.
    SessionScript& answer(int16_t code, const std::vector<Bytes>& payloads);
    // Each message with this code gets the payloads the function computes
    // from it (the received payload, code included), after the fixed answers.
    // Runs on the server thread.
    using Answer = std::function<std::vector<Bytes>(const Bytes& payload)>;
    SessionScript& answerWith(int16_t code, Answer answer);
    // The fixed and computed answers to one received payload.
    std::vector<Bytes> answersTo(const Bytes& payload) const;

    const std::vector<Step>& steps() const { return _steps; }
    const std::map<int16_t, std::vector<Bytes>>& answers() const { return _answers; }

private:
    std::vector<Step> _steps;
    std::map<int16_t, std::vector<Bytes>> _answers;
    std::map<int16_t, Answer> _computed;
    size_t _resumeAfter = 0;
};

} // namespace loopback
