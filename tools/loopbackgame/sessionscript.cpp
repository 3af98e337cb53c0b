/*
 * Records a session as a list of steps and a table of answers, without doing any input or output
 * itself. The builder calls append steps in the order they are made and return the script for
 * chaining, while answersTo() looks up replies by message code, apart from the step list.
 */
#include "loopbackgame/sessionscript.h"

namespace loopback {

SessionScript& SessionScript::send(const Bytes& payload, int delayMs)
{
    Step step;
    step.kind = Kind::Frame;
    step.bytes = payload;
    step.delayMs = delayMs;
    _steps.push_back(step);
    return *this;
}

SessionScript& SessionScript::sendRaw(const Bytes& bytes, int delayMs)
{
    Step step;
    step.kind = Kind::Raw;
    step.bytes = bytes;
    step.delayMs = delayMs;
    _steps.push_back(step);
    return *this;
}

SessionScript& SessionScript::garbage(size_t count, uint32_t seed, int delayMs)
{
    Bytes bytes(count);
    // Xorshift maps zero to zero for ever, so seed 0 is replaced and gives the same bytes as seed
    // 1.
    uint32_t state = seed ? seed : 1;
    for (auto& b : bytes) {
        // xorshift32
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = uint8_t(state);
    }
    return sendRaw(bytes, delayMs);
}

SessionScript& SessionScript::expect(int16_t code, int timeoutMs)
{
    Step step;
    step.kind = Kind::Expect;
    step.code = code;
    step.timeoutMs = timeoutMs;
    _steps.push_back(step);
    return *this;
}

SessionScript& SessionScript::stall(int ms)
{
    Step step;
    step.kind = Kind::Stall;
    step.delayMs = ms;
    _steps.push_back(step);
    return *this;
}

SessionScript& SessionScript::close(int delayMs)
{
    Step step;
    step.kind = Kind::Close;
    step.delayMs = delayMs;
    _steps.push_back(step);
    return *this;
}

SessionScript& SessionScript::tag(int label)
{
    // Touches only the newest step, so it has to follow directly the call that added the step it
    // labels.
    if (!_steps.empty()) _steps.back().tag = label;
    return *this;
}

SessionScript& SessionScript::resumeAfter(size_t step)
{
    _resumeAfter = step;
    return *this;
}

SessionScript& SessionScript::repeatFrom(size_t step, int delayMs)
{
    Step repeat;
    repeat.kind = Kind::Repeat;
    // An index into the step list, counted from 0 in the order of the builder calls.
    repeat.target = step;
    repeat.delayMs = delayMs;
    _steps.push_back(repeat);
    return *this;
}

SessionScript& SessionScript::answer(int16_t code, const std::vector<Bytes>& payloads)
{
    auto& list = _answers[code];
    // Repeated calls for one code add up: the later payloads are sent after the earlier ones.
    list.insert(list.end(), payloads.begin(), payloads.end());
    return *this;
}

SessionScript& SessionScript::answerWith(int16_t code, Answer answer)
{
    // Unlike the fixed answers, a second function for the same code replaces the first.
    _computed[code] = std::move(answer);
    return *this;
}

std::vector<Bytes> SessionScript::answersTo(const Bytes& payload) const
{
    std::vector<Bytes> out;
    if (payload.size() < 2) return out;
    // Low byte first: 0x00 0x76 gives 0x7600. The cast makes codes from 0x8000 up negative, as
    // they are in the map keys.
    const int16_t code = int16_t(payload[0] | payload[1] << 8);
    const auto fixed = _answers.find(code);
    if (fixed != _answers.end()) out = fixed->second;
    const auto computed = _computed.find(code);
    // Calling an empty std::function throws, so one that was registered empty counts as no answer.
    if (computed != _computed.end() && computed->second) {
        const std::vector<Bytes> more = computed->second(payload);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

} // namespace loopback
