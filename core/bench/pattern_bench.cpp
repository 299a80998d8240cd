#include "pattern_bench.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "hosts_constants.h"
#include "module1.h"

namespace torvane::bench {

namespace {

struct BenchPattern {
    const char* name;
    std::u16string_view pattern;
    // A plain input is this valid-looking start followed by the fill, repeated up to length.
    std::u16string_view plainStart;
    std::u16string_view plainFill;
};

// The address pattern cannot match a long text, so its plain input is a long run of dotted
// numbers; at 10 characters it is a valid address.
constexpr std::array<BenchPattern, 2> Patterns{{
    {"Domain", DomainPattern, u"abc.test", u"/path-0123"},
    {"Address", AddressPattern, u"", u"12.34.56.78."},
}};

using InputMaker = std::u16string (*)(const BenchPattern& pattern, std::size_t length);

std::u16string PlainInput(const BenchPattern& pattern, std::size_t length) {
    std::u16string text(pattern.plainStart.substr(0, length));
    while (text.size() < length) {
        text += pattern.plainFill.substr(0, length - text.size());
    }
    return text;
}

// "a.a.a....!": every dot is a place where the domain's name part might end.
std::u16string DotRunInput(const BenchPattern&, std::size_t length) {
    std::u16string text;
    text.reserve(length);
    while (text.size() + 1 < length) {
        text += text.size() % 2 == 0 ? u'a' : u'.';
    }
    text += u'!';
    return text;
}

// Half the length of "a", one dot, the other half of "a", then a refused "!": a backtracking
// matcher retries the whole tail for every way of splitting the name.
std::u16string SplitDotInput(const BenchPattern&, std::size_t length) {
    const std::size_t letters = length - 2;
    std::u16string text(letters / 2, u'a');
    text += u'.';
    text.append(letters - letters / 2, u'a');
    text += u'!';
    return text;
}

struct InputShape {
    const char* name;
    InputMaker make;
};

constexpr std::array<InputShape, 3> Shapes{{
    {"Plain", PlainInput},
    {"DotRun", DotRunInput},
    {"SplitDot", SplitDotInput},
}};

void MatchPattern(benchmark::State& state, const BenchPattern& pattern, const InputShape& shape) {
    const auto length = static_cast<std::size_t>(state.range(0));
    const std::u16string text = shape.make(pattern, length);
    bool matched = false;
    for (auto _ : state) {
        try {
            matched = TestPattern(pattern.pattern, text);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetLabel(matched ? "match" : "no match");
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

void RegisterPatternBenchmarks(GoalReporter& goals) {
    for (const BenchPattern& pattern : Patterns) {
        for (const InputShape& shape : Shapes) {
            const std::string name = std::string("TestPattern/") + pattern.name + "/" + shape.name;
            benchmark::RegisterBenchmark(name.c_str(),
                                         [&pattern, &shape](benchmark::State& state) {
                                             MatchPattern(state, pattern, shape);
                                         })
                ->RangeMultiplier(10)
                ->Range(1'000, 1'000'000)
                ->Complexity(benchmark::oN)
                ->Unit(benchmark::kMicrosecond);
            goals.AddRatioGoal(name + ": 1,000,000 vs 1,000 chars", name + "/1000000",
                               name + "/1000", 2000, GoalReporter::Clock::Cpu);
        }
    }
}

}  // namespace torvane::bench
