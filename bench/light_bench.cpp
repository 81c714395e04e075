// Benchmarks of the keyboard light preview: one step of each mode, with allocations counted.
#include <benchmark/benchmark.h>

#include <memory>

#include "lighting/light_preview.h"

// Counts every allocation of this program (alloc_counter.cpp).
long AllocationCount();

namespace {

using namespace tavrix;

// One keyboard step (and the hue advance of the light thread) of mode range(0), kind range(1),
// colourful; the counter allocs_per_step must stay 0.
void BM_KeyboardStep(benchmark::State& state) {
    const auto mode = static_cast<uint8_t>(state.range(0));
    const auto kind = static_cast<KeyboardKind>(state.range(1));
    auto engine = std::make_unique<KeyboardPreview>();
    auto snapshot = std::make_unique<KeyboardSnapshot>();
    WriteLightBlock(snapshot->record.data(), {mode, 4, 0, 1, 1, 200, 100, 50});
    snapshot->kind = kind;
    engine->Select(mode, kind);
    const long before = AllocationCount();
    for (auto _ : state) {
        engine->Step(*snapshot);
        engine->AdvanceHue();
        benchmark::DoNotOptimize(engine->Frame().data());
    }
    const long allocations = AllocationCount() - before;
    state.counters["allocs_per_step"] = benchmark::Counter(double(allocations) /
                                                           double(state.iterations() ? state.iterations() : 1));
    if (allocations != 0) state.SkipWithError("a step allocated");
}
BENCHMARK(BM_KeyboardStep)->ArgsProduct({benchmark::CreateDenseRange(0, 16, 1), {0, 1}})->ArgNames({"mode", "kind"});

}  // namespace
