// Frame codec throughput: one encodeFrame and one decodeFrame per iteration,
// as the connection manager does for a packet sent and a frame received.
// The figure is payload gigabytes (10^9 bytes) encoded and decoded per second;
// the target is at least 1 GB/s (GB/s per main-thread CPU second, wall_GB/s
// beside it).

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "benchsupport.h"
#include "core/bytearray.h"

namespace {

void BM_FrameEncodeDecode(benchmark::State& state)
{
    const int payload = int(state.range(0));
    auto send = ByteArray::build(ByteArray::MAX_LEN);
    for (int i = 0; i < payload; ++i) send->writeUByte(i * 31 + 7);
    auto receive = ByteArray::build(ByteArray::MAX_LEN);
    std::vector<char> staging(size_t(payload) + 4);

    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = benchsupport::threadCpuMs();
    for (auto _ : state) {
        const int frameLength = send->encodeFrame(staging.data(), int(staging.size()));
        benchmark::DoNotOptimize(staging.data());
        const int decoded = receive->decodeFrame(staging.data(), unsigned(frameLength));
        benchmark::DoNotOptimize(decoded);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double cpuSeconds = (benchsupport::threadCpuMs() - cpuStart) / 1000.0;
    if (receive->getLen() != payload) state.SkipWithError("decoded payload differs in length");
    // Plain figures, so that they print as "GB/s=1.23" with nothing appended:
    // per second of main-thread CPU, and of wall time.
    state.counters["GB/s"] = cpuSeconds > 0 ? double(state.iterations()) * payload / 1e9 / cpuSeconds : 0.0;
    state.counters["wall_GB/s"] = double(state.iterations()) * payload / 1e9 / elapsed.count();
}

BENCHMARK(BM_FrameEncodeDecode)->Arg(64)->Arg(8192);

} // namespace
