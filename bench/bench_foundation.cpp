// Costs of the foundation's text containers and ICU wrappers on note-sized inputs.
#include "platform/foundation/Regex.h"
#include "platform/foundation/StringRules.h"
#include "platform/foundation/TextStorage.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

using platform::Range;

namespace {

// Appends whole lines, so the result ends in a newline and can overshoot: the line is 66 units,
// and a request for 65,536 gives 993 lines, or 65,538 units.
QString markdownNote(qsizetype bytes)
{
    const QString para = u"- [ ] item with **bold** and `code` text that goes on for a while\n"_qs;
    QString s;
    while (s.size() < bytes)
        s += para;
    return s;
}

/// A 1 MB storage with a run every 64 units, as styling leaves it.
std::unique_ptr<platform::TextStorage> styledStorage()
{
    auto storage = std::make_unique<platform::TextStorage>(markdownNote(1 << 20));
    // Bold covers the first 32 units of each 64, so styled and plain stretches alternate; the
    // bound keeps the last range inside the text.
    for (qsizetype at = 0; at + 32 < storage->length(); at += 64)
        storage->addAttribute(u"Bold"_qs, true, Range(at, 32));
    return storage;
}

void typeCharacter(benchmark::State& state)
{
    auto storage = styledStorage();
    qsizetype at = storage->length() / 2;
    for (auto _ : state) {
        storage->replaceCharacters(Range(at, 0), u"x"_qs);
        // Moves past the inserted character, as a caret does, so the next one lands after it. The
        // text keeps growing over the run.
        ++at;
    }
    state.counters["runs"] = double(storage->runs().runCount());
}
BENCHMARK(typeCharacter);

void restyleParagraph(benchmark::State& state)
{
    auto storage = styledStorage();
    // Taken once, before timing: the loop changes attributes but no characters, so the range stays
    // valid.
    const Range paragraph = platform::paragraphRange(storage->string(), storage->length() / 2);
    platform::Attributes base;
    base.insert(u"Size"_qs, 14);
    for (auto _ : state) {
        storage->beginEditing();
        storage->setAttributes(base, paragraph);
        storage->addAttribute(u"Bold"_qs, true, Range(paragraph.location + 10, 8));
        storage->endEditing();
    }
}
BENCHMARK(restyleParagraph);

void attributeLookup(benchmark::State& state)
{
    auto storage = styledStorage();
    qsizetype at = 0;
    for (auto _ : state) {
        Range effective;
        benchmark::DoNotOptimize(storage->attribute(u"Bold"_qs, at, &effective));
        // 4099 is 64 * 64 + 3, so each step lands three units further into the 64-unit pattern and
        // lookups fall in both bold and plain stretches.
        at = (at + 4099) % storage->length();
    }
}
BENCHMARK(attributeLookup);

void regexPerLine(benchmark::State& state)
{
    static const platform::Regex listLine(u"^([ \\t]*)([-*+]|\\d{1,9}[.)])[ \\t]", platform::Regex::anchorsMatchLines);
    const QString text = markdownNote(1 << 16);
    qsizetype lines = 0;
    for (auto _ : state) {
        platform::enumerateLines(text, Range(0, text.size()), [&](const platform::LineBounds& line) {
            benchmark::DoNotOptimize(listLine.firstMatch(text, line.range()));
            // Counts across all iterations, which is the total that SetItemsProcessed needs to
            // report lines per second.
            ++lines;
        });
    }
    state.SetItemsProcessed(lines);
}
BENCHMARK(regexPerLine);

void lineRanges(benchmark::State& state)
{
    const QString text = markdownNote(1 << 20);
    qsizetype at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::lineRange(text, at));
        at = (at + 7919) % text.size();
    }
}
BENCHMARK(lineRanges);

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QGuiApplication constructor, which picks the platform plugin; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
