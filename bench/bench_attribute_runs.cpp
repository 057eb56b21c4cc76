// The attribute run list under restyling: many small attribute writes across a 1 MB text, as a
// restyle of a long note makes them, against a flat vector of run starts (the list's earlier
// form, kept here as the peer), which shifts every later start on each new boundary.
#include "platform/foundation/AttributeRuns.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

using platform::AttributeRuns;
using platform::Attributes;
using platform::Range;

namespace {

// The peer: run starts and dictionaries in two flat vectors.
class FlatRuns {
public:
    explicit FlatRuns(qsizetype length, const Attributes& attributes) : starts{0}, attrs{attributes}, total(length) {}

    qsizetype runCount() const { return qsizetype(starts.size()); }
    qsizetype runIndexAt(qsizetype position) const
    {
        return qsizetype(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin()) - 1;
    }
    Range runRange(qsizetype run) const
    {
        const qsizetype end = run + 1 < runCount() ? starts[size_t(run + 1)] : total;
        return Range(starts[size_t(run)], end - starts[size_t(run)]);
    }

    void replace(Range range, qsizetype newLength, const Attributes& attributes)
    {
        const qsizetype first = splitAt(range.location);
        const qsizetype last = splitAt(range.end());
        starts.erase(starts.begin() + first, starts.begin() + last);
        attrs.erase(attrs.begin() + first, attrs.begin() + last);
        const qsizetype delta = newLength - range.length;
        for (size_t i = size_t(first); i < starts.size(); ++i)
            starts[i] += delta;
        if (newLength > 0) {
            starts.insert(starts.begin() + first, range.location);
            attrs.insert(attrs.begin() + first, attributes);
        }
        total += delta;
        joinEqualRuns(first, first + 1);
    }

    void modify(Range range, const std::function<void(Attributes&)>& change)
    {
        if (range.length <= 0)
            return;
        const qsizetype first = splitAt(range.location);
        const qsizetype last = splitAt(range.end());
        for (qsizetype run = first; run < last; ++run)
            change(attrs[size_t(run)]);
        joinEqualRuns(first, last);
    }

private:
    qsizetype splitAt(qsizetype position)
    {
        if (position >= total)
            return runCount();
        const qsizetype run = runIndexAt(position);
        if (starts[size_t(run)] == position)
            return run;
        starts.insert(starts.begin() + run + 1, position);
        attrs.insert(attrs.begin() + run + 1, attrs[size_t(run)]);
        return run + 1;
    }
    void joinEqualRuns(qsizetype first, qsizetype last)
    {
        const qsizetype lo = std::max<qsizetype>(first - 1, 0);
        const qsizetype hi = std::min(last, runCount() - 1);
        if (hi <= lo)
            return;
        qsizetype write = lo;
        for (qsizetype read = lo + 1; read <= hi; ++read) {
            if (attrs[size_t(read)] == attrs[size_t(write)])
                continue;
            ++write;
            if (write != read) {
                starts[size_t(write)] = starts[size_t(read)];
                attrs[size_t(write)] = std::move(attrs[size_t(read)]);
            }
        }
        starts.erase(starts.begin() + write + 1, starts.begin() + hi + 1);
        attrs.erase(attrs.begin() + write + 1, attrs.begin() + hi + 1);
    }

    std::vector<qsizetype> starts;
    std::vector<Attributes> attrs;
    qsizetype total;
};

constexpr qsizetype textLength = 1 << 20;

const QString fontKey = u"Font"_qs;
const QString colorKey = u"Color"_qs;
const QString kernKey = u"Kern"_qs;

Attributes baseAttributes()
{
    return {{fontKey, 13}, {colorKey, u"body"_qs}};
}

// One restyle pass as styling writes it: paragraphs of varied length, each reset to the base
// attributes and then given a few short spans (markers, emphasis, code), front to back.
struct Write {
    Range range;
    int kind; // 0 reset, 1 colour, 2 font, 3 kern
};

std::vector<Write> restyleWrites(unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<Write> writes;
    qsizetype at = 0;
    while (at < textLength) {
        const qsizetype paragraph = std::min<qsizetype>(40 + qsizetype(random() % 160), textLength - at);
        writes.push_back({Range(at, paragraph), 0});
        for (int span = int(random() % 4); span > 0; --span) {
            const qsizetype start = at + qsizetype(random() % size_t(paragraph));
            const qsizetype length = std::min<qsizetype>(1 + qsizetype(random() % 12), at + paragraph - start);
            writes.push_back({Range(start, length), 1 + int(random() % 3)});
        }
        at += paragraph;
    }
    return writes;
}

template <typename Runs>
void apply(Runs& runs, const Write& write)
{
    static const Attributes base = baseAttributes();
    runs.modify(write.range, [&](Attributes& a) {
        switch (write.kind) {
        case 0: a = base; break;
        case 1: a.insert(colorKey, u"link"_qs); break;
        case 2: a.insert(fontKey, 16); break;
        default: a.insert(kernKey, -0.1); break;
        }
    });
}

std::map<std::string, double>& results()
{
    static std::map<std::string, double> r;
    return r;
}

// Times `body` per iteration (setup excluded) and keeps the mean under `name`.
template <typename Setup, typename Body>
void timed(benchmark::State& state, const std::string& name, Setup&& setup, Body&& body)
{
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto subject = setup();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        body(subject);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(subject);
    }
    if (state.iterations() > 0)
        results()[name] = total / double(state.iterations());
}

// A full restyle of a 1 MB text: every paragraph written once, front to back. A fresh text gains
// its boundaries at the end of what is written so far; a text styled before (another pattern)
// has them all along, so each new or dropped boundary moves the starts after it.
template <typename Runs>
void BM_FullRestyle(benchmark::State& state, const char* name, bool styledBefore)
{
    const std::vector<Write> writes = restyleWrites(1);
    Runs styled(textLength, baseAttributes());
    if (styledBefore) {
        for (const Write& w : restyleWrites(2))
            apply(styled, w);
    }
    timed(state, std::string(styledBefore ? "restyle." : "fresh.") + name, [&] { return styled; },
          [&](Runs& runs) {
              for (const Write& w : writes)
                  apply(runs, w);
          });
    state.SetItemsProcessed(state.iterations() * qint64(writes.size()));
}
void BM_FullStyleOfFreshText_RunList(benchmark::State& state) { BM_FullRestyle<AttributeRuns>(state, "runs", false); }
void BM_FullStyleOfFreshText_FlatVector(benchmark::State& state) { BM_FullRestyle<FlatRuns>(state, "flat", false); }
void BM_FullRestyleOfStyledText_RunList(benchmark::State& state) { BM_FullRestyle<AttributeRuns>(state, "runs", true); }
void BM_FullRestyleOfStyledText_FlatVector(benchmark::State& state) { BM_FullRestyle<FlatRuns>(state, "flat", true); }
BENCHMARK(BM_FullStyleOfFreshText_RunList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullStyleOfFreshText_FlatVector)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullRestyleOfStyledText_RunList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullRestyleOfStyledText_FlatVector)->Unit(benchmark::kMillisecond)->Iterations(3);

// After a full restyle: a keystroke in a paragraph near the start (every later start moves) and
// the restyle of that paragraph and its neighbours.
template <typename Runs>
void BM_KeystrokeAndLocalRestyle(benchmark::State& state, const char* name)
{
    const std::vector<Write> full = restyleWrites(1);
    const std::vector<Write> local = restyleWrites(2);
    Runs runs(textLength, baseAttributes());
    for (const Write& w : full)
        apply(runs, w);
    // Three paragraphs' worth of writes near the start.
    std::vector<Write> dirty;
    for (const Write& w : local) {
        if (w.range.location >= 2000 && w.range.end() <= 2600)
            dirty.push_back(w);
    }
    static const Attributes typed = baseAttributes();
    bool insert = true;
    timed(state, std::string("keystroke.") + name, [&] { return 0; },
          [&](int) {
              if (insert)
                  runs.replace(Range(2300, 0), 1, typed);
              else
                  runs.replace(Range(2300, 1), 0, typed);
              insert = !insert;
              for (const Write& w : dirty)
                  apply(runs, w);
          });
    state.counters["runs"] = double(runs.runCount());
}
void BM_KeystrokeAndLocalRestyle_RunList(benchmark::State& state) { BM_KeystrokeAndLocalRestyle<AttributeRuns>(state, "runs"); }
void BM_KeystrokeAndLocalRestyle_FlatVector(benchmark::State& state) { BM_KeystrokeAndLocalRestyle<FlatRuns>(state, "flat"); }
BENCHMARK(BM_KeystrokeAndLocalRestyle_RunList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeAndLocalRestyle_FlatVector)->Unit(benchmark::kMicrosecond);

void printRatio(const char* what, const std::string& ours, const std::string& theirs)
{
    const auto& r = results();
    if (!r.count(ours) || !r.count(theirs) || r.at(theirs) <= 0)
        return;
    std::printf("%-64s %10.4f\n", what, r.at(ours) / r.at(theirs));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nratios (run list / flat vector; below 1 is faster)\n");
    printRatio("full style of a fresh 1 MB text, front to back", "fresh.runs", "fresh.flat");
    printRatio("full restyle of a styled 1 MB text, front to back", "restyle.runs", "restyle.flat");
    printRatio("keystroke near the start + restyle of three paragraphs", "keystroke.runs", "keystroke.flat");
    return 0;
}
