// Micro-benchmarks of the pieces behind the figures: number formatting and
// reading, key decoding, and the renderer's diff of whole screens.
#include <benchmark/benchmark.h>

#include "console/grid.h"
#include "console/keys.h"
#include "console/render.h"
#include "console/text.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
