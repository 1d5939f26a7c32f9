// When a program without windows is ready: once it has used less than kQuietCpuMs of processor
// time in the last kQuietSpanMs, it has done its start-up work and waits for something. "Wait
// until ready" and the measuring of a logon decide it alike.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

constexpr uint32_t kQuietSpanMs = 500;
constexpr uint64_t kQuietCpuMs = 25;

class TQuietSpan {
public:
    // One look: Ms on a clock of the caller's that only goes forward, CpuMs the processor time used
    // so far. True once the last kQuietSpanMs up to this look were quiet.
    bool Look(uint32_t Ms, uint64_t CpuMs);
    // After Look said true: when that quiet span began.
    uint32_t QuietSince() const { return samples_.empty() ? 0 : samples_.front().first; }
    void Clear() { samples_.clear(); }

private:
    // (ms, processor ms), the oldest first, reaching back over kQuietSpanMs.
    std::deque<std::pair<uint32_t, uint64_t>> samples_;
};
