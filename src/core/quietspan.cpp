/*
 * Keeps a sliding window of (time, processor time) samples and judges quiet by comparing the
 * newest look against the oldest sample kept.
 */
#include "core/quietspan.h"

bool TQuietSpan::Look(uint32_t Ms, uint64_t CpuMs) {
    samples_.emplace_back(Ms, CpuMs);
    // The oldest sample is dropped while the next one is still at least kQuietSpanMs back. The
    // front then stays the newest sample that covers the whole span.
    while (samples_.size() > 1 && Ms - samples_[1].first >= kQuietSpanMs)
        samples_.pop_front();
    const auto& [from, cpuThen] = samples_.front();
    return Ms - from >= kQuietSpanMs && CpuMs - cpuThen < kQuietCpuMs;
}
