#include "model/SessionKey.h"
#include "model/Unicode.h"

#include <benchmark/benchmark.h>

using namespace corvane;

// Session keys are parsed for every row the store reads.
static void parseSessionKeys(benchmark::State &state) {
    const std::string text = "claude:5b8f0d2a-1c3e-4a6b-9d0e-7f1a2b3c4d5e@3fa91c07be52";
    for (auto _ : state)
        benchmark::DoNotOptimize(SessionKey::fromRawValue(text));
}
BENCHMARK(parseSessionKeys);

static void composeNonAsciiText(benchmark::State &state) {
    const std::string text = "Re\xCC\x81sume\xCC\x81 the cafe\xCC\x81 conversation";
    for (auto _ : state)
        benchmark::DoNotOptimize(unicode::nfc(text));
}
BENCHMARK(composeNonAsciiText);
