// Micro-benchmarks of the pieces behind the figures: the number text of
// every record display, reading typed numbers, key decoding, and the
// renderer's diff (a P on the book screen, a whole new screen, and the full
// repaint).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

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
        for (std::string_view t : texts) benchmark::DoNotOptimize(textToNumber(t));
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(readNumbers);

void decodeKeys(benchmark::State& state) {
    // Letters, Enter, cursor keys, F1, F8 with Shift, a UTF-8 letter.
    const std::string bytes = "PLpl\r\x1b[A\x1b[B\x1bOP\x1b[19;2~\xc3\xa8";
    for (auto _ : state) {
        KeyDecoder decoder(true);
        for (char b : bytes) decoder.feed(static_cast<uint8_t>(b), 0);
        while (decoder.hasKey()) benchmark::DoNotOptimize(decoder.take());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(decodeKeys);

// A book screen drawn through the grid, as the manager draws it.
Frame bookScreen(int code, std::string_view title) {
    Grid g;
    g.clearScreen();
    g.setColor(7, 1);
    g.writeText("GESTIONE BIBLIOTECA", true);
    g.setColor(0, 2);
    g.writeText("\xc9" + std::string(77, '\xcd') + "\xbb", true);
    g.writeText("\xba (P)succ. (L)prec. (M)modif. (S)salva (C)chiave (T)cerca tit.    (W)altro    \xba", true);
    g.writeText("\xba (F)codice (N)nuovo (U)prest. (B)gest. bibl. (G)gest. ut. (X)esci    (H)elp  \xba", true);
    g.writeText("\xc8" + std::string(77, '\xcd') + "\xbc", true);
    g.setColor(7, 0);
    g.locate(7, 1);
    g.writeText("Codice libro:      " + formatNumber(static_cast<float>(code)), true);
    g.writeText("Titolo:            " + std::string(title), true);
    g.writeText("Autore:            Italo Calvino", true);
    g.writeText("Classificazione:   853.2 CAL", true);
    g.writeText("Editore:           Edizioni del Lago", true);
    g.locate(22, 1);
    g.setColor(0, 2);
    g.writeText("\xc9" + std::string(77, '\xcd') + "\xbb", true);
    g.writeText("\xba" + std::string(77, ' ') + "\xba", true);
    g.writeText("\xc8" + std::string(77, '\xcd') + "\xbc");
    return g.frame();
}

Frame helpScreen() {
    Grid g;
    g.clearScreen();
    g.setColor(7, 1);
    g.writeText("ZOLT - HELP", true);
    g.setColor(7, 0);
    for (int row = 2; row <= 17; ++row)
        g.writeText("P - succ. : vai al record successivo, riga " + std::to_string(row), true);
    return g.frame();
}

void diffNextBook(benchmark::State& state) {
    Frame a = bookScreen(1, "I promessi sposi");
    Frame b = bookScreen(2, "La coscienza di Zeno");
    for (auto _ : state) benchmark::DoNotOptimize(Renderer().diff(a, b));
}
BENCHMARK(diffNextBook);

void diffWholeScreen(benchmark::State& state) {
    Frame a = bookScreen(1, "I promessi sposi");
    Frame b = helpScreen();
    for (auto _ : state) benchmark::DoNotOptimize(Renderer().diff(a, b));
}
BENCHMARK(diffWholeScreen);

void diffSameScreen(benchmark::State& state) {
    Frame a = bookScreen(1, "I promessi sposi");
    for (auto _ : state) benchmark::DoNotOptimize(Renderer().diff(a, a));
}
BENCHMARK(diffSameScreen);

void fullRepaint(benchmark::State& state) {
    Frame a = bookScreen(1, "I promessi sposi");
    for (auto _ : state) benchmark::DoNotOptimize(Renderer().full(a));
}
BENCHMARK(fullRepaint);

}  // namespace

BENCHMARK_MAIN();
