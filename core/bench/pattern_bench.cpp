#include "pattern_bench.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <string_view>

#include "hosts_constants.h"
#include "pattern_match.h"
#include "v8_reference.h"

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

// UNIT repeated to one short of LENGTH, then a refused "!".
std::u16string RepeatedUnitInput(std::u16string_view unit, std::size_t length) {
    std::u16string text;
    text.reserve(length);
    while (text.size() + 1 < length) {
        text += unit[text.size() % unit.size()];
    }
    text += u'!';
    return text;
}

// "a.a.a....!": every dot is a place where the domain's name part might end.
std::u16string DotRunInput(const BenchPattern&, std::size_t length) {
    return RepeatedUnitInput(u"a.", length);
}

// "aaaa...": letters only, no dot where a name part could end.
std::u16string LettersInput(const BenchPattern&, std::size_t length) {
    return std::u16string(length, u'a');
}

// "a..a..a..!": every second place is a dot after a dot.
std::u16string DoubleDotRunInput(const BenchPattern&, std::size_t length) {
    return RepeatedUnitInput(u"a..", length);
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

constexpr std::array<InputShape, 5> Shapes{{
    {"Plain", PlainInput},
    {"Letters", LettersInput},
    {"DotRun", DotRunInput},
    {"DoubleDotRun", DoubleDotRunInput},
    {"SplitDot", SplitDotInput},
}};

// The long inputs are also matched by V8's RegExp, the engine of browsers and Node.js, as a
// yardstick; a call that V8 does not finish within the limit counts as taking the limit.
constexpr std::size_t V8ComparedFrom = 10'000;
constexpr int V8Limit = 20;

// Once a run: the library calls a benchmark several times while it settles on a count.
const V8Time& V8TimeOf(const BenchPattern& pattern, const InputShape& shape, std::size_t length,
                       std::u16string_view text) {
    static std::map<std::string, V8Time> times;
    const std::string key = std::string(pattern.name) + shape.name + std::to_string(length);
    auto found = times.find(key);
    if (found == times.end()) {
        found = times.emplace(key, TimeWithV8(pattern.pattern, text, V8Limit)).first;
    }
    return found->second;
}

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
    std::string label = matched ? "match" : "no match";
    if (length >= V8ComparedFrom) {
        const V8Time& v8 = V8TimeOf(pattern, shape, length, text);
        if (v8.seconds) {
            state.counters["v8_us"] = *v8.seconds * 1e6;
        }
        if (!v8.note.empty()) {
            label += "; " + v8.note;
        }
    }
    state.SetLabel(label);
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
            for (const char* length : {"10000", "100000", "1000000"}) {
                goals.AddFloorGoal(name + "/" + length + " vs V8's RegExp", name + "/" + length,
                                   "v8_us", 1.0);
            }
        }
    }
}

}  // namespace torvane::bench
