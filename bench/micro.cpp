// Micro-benchmarks of the pieces behind the figures: the number text of
// every record display, reading typed numbers, key decoding, and the
// renderer on the real screens of a session: a P on the book screen, help
// in and out, a letter typed into an answer, an unchanged screen, and the
// full repaint of the book screen.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/session.h"

#include "console/grid.h"
#include "console/keys.h"
#include "console/render.h"
#include "console/text.h"

namespace {

using namespace zolt;

void formatNumbers(benchmark::State& state) {
    const float values[] = {0, 1, 12, -32768, 32767, 0.5f, 12345678, 1.2e-7f};
    for (auto _ : state)
        for (float v : values) benchmark::DoNotOptimize(formatNumber(v));
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(formatNumbers);

void readNumbers(benchmark::State& state) {
    const std::string_view texts[] = {"1", "-32768", " 1 2", "12.5", "&HFF", "1E+07", "abc", "3.25e-2#"};
    for (auto _ : state)
        for (std::string_view t : texts) benchmark::DoNotOptimize(readNumber(t));
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(readNumbers);

void decodeKeys(benchmark::State& state) {
    // Letters, Enter, cursor keys, F1, F8 with Shift, a UTF-8 letter.
    const std::string bytes = "PLpl\r\x1b[A\x1b[B\x1bOP\x1b[19;2~\xc3\xa8";
    // One decoder, as a program has: making one builds its keyboard's
    // character table, which is not decoding.
    KeyDecoder decoder(true);
    for (auto _ : state) {
        for (char b : bytes) decoder.feed(static_cast<uint8_t>(b), 0);
        while (decoder.hasKey()) benchmark::DoNotOptimize(decoder.take());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(decodeKeys);

// The real screens of a session (support/session.h), and the renderer as
// it stood before each of them, so that every diff starts from the pen and
// cursor the program's renderer had there.
struct Transitions {
    std::vector<Frame> from, to;
    std::vector<Renderer> before;
};

std::map<std::string, Transitions>& transitions() {
    static std::map<std::string, Transitions> byPhase;
    return byPhase;
}

void recordTransitions() {
    test::TempDrive drive;
    bench::fillRendererDrive(drive);
    bench::Recorded session = bench::recordSession(drive, bench::rendererSteps());
    Renderer renderer;
    renderer.full(session.frames[0]);
    for (std::size_t i = 1; i < session.frames.size(); ++i) {
        Transitions& t = transitions()[session.phases[i]];
        t.from.push_back(session.frames[i - 1]);
        t.to.push_back(session.frames[i]);
        t.before.push_back(renderer);
        renderer.diff(session.frames[i - 1], session.frames[i]);
    }
}

// Each iteration one diff, taking the phase's screens in turn.
void diffPhase(benchmark::State& state, const char* phase) {
    const Transitions& t = transitions()[phase];
    std::size_t i = 0;
    for (auto _ : state) {
        Renderer renderer = t.before[i];
        benchmark::DoNotOptimize(renderer.diff(t.from[i], t.to[i]));
        i = (i + 1) % t.to.size();
    }
}
BENCHMARK_CAPTURE(diffPhase, nextBook, "P");
BENCHMARK_CAPTURE(diffPhase, helpInAndOut, "help");
BENCHMARK_CAPTURE(diffPhase, typedLetter, "typing");

void diffSameScreen(benchmark::State& state) {
    const Transitions& t = transitions()["P"];
    Renderer renderer = t.before[0];
    for (auto _ : state) benchmark::DoNotOptimize(renderer.diff(t.to[0], t.to[0]));
}
BENCHMARK(diffSameScreen);

void fullRepaint(benchmark::State& state) {
    const Frame& book = transitions()["P"].to[0];
    for (auto _ : state) benchmark::DoNotOptimize(Renderer().full(book));
}
BENCHMARK(fullRepaint);

}  // namespace

int main(int argc, char** argv) {
    recordTransitions();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
