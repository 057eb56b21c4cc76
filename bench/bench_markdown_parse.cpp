// Parsing throughput on generated 1 MB and 10 MB notes: the full block split plus tokenization,
// and the syntax-tree build, each beside md4c's and cmark's full parse of the same bytes in the
// same run; the cost of one keystroke in a long paragraph as a share of a full parse; and the
// growth of pathological inputs from n to 2n (about 2 for linear time).
#include "MarkdownEngine/Block.h"
#include "MarkdownEngine/InlineParser.h"
#include "MarkdownEngine/MarkdownAST.h"
#include "MarkdownEngine/MarkdownTokenizer.h"

#include <benchmark/benchmark.h>

#ifdef VELUN_HAVE_MD4C
#include <md4c.h>
#endif
#ifdef VELUN_HAVE_CMARK
#include <cmark.h>
#endif

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>

#include <malloc.h>

using namespace md;

namespace {

// ---- Generated notes -------------------------------------------------------------------------

/// A note of about `bytes` UTF-8 bytes: headings, prose with inline constructs, lists, quotes,
/// code blocks, tables and formulas. Every block text is distinct, so no cache can answer it.
QString generatedNote(qsizetype bytes)
{
    std::mt19937 rng(7);
    const char *words[] = {"alpha", "beta", "gamma", "delta", "notes", "markdown", "editor", "quick", "brown", "fox"};
    auto sentence = [&](int count) {
        QString s;
        for (int i = 0; i < count; ++i) {
            const int pick = int(rng() % 40);
            QString word = QString::fromLatin1(words[rng() % 10]);
            if (pick == 0)
                word = QStringLiteral("*%1*").arg(word);
            else if (pick == 1)
                word = QStringLiteral("**%1**").arg(word);
            else if (pick == 2)
                word = QStringLiteral("`%1`").arg(word);
            else if (pick == 3)
                word = QStringLiteral("[%1](https://example.com/%1)").arg(word);
            else if (pick == 4)
                word = QStringLiteral("[[%1|id%2]]").arg(word).arg(rng() % 1000);
            else if (pick == 5)
                word = QStringLiteral("~~%1~~").arg(word);
            else if (pick == 6)
                word = QStringLiteral("$x^%1$").arg(rng() % 10);
            s += (i ? QStringLiteral(" ") : QString()) + word;
        }
        return s + u'.';
    };
    QString text;
    text.reserve(bytes + 1024);
    for (int section = 0; text.size() < bytes; ++section) {
        text += QStringLiteral("## Section %1\n\n").arg(section);
        text += sentence(60) + u'\n' + sentence(40) + QStringLiteral("\n\n");
        for (int i = 0; i < 4; ++i)
            text += QStringLiteral("- item %1 ").arg(i) + sentence(8) + u'\n';
        text += QStringLiteral("- [ ] task %1\n\n> quoted ").arg(section) + sentence(12) + QStringLiteral("\n\n");
        if (section % 3 == 0)
            text += QStringLiteral("```js\nconst v%1 = [1, 2, 3];\nconsole.log(v%1);\n```\n\n").arg(section);
        if (section % 4 == 0)
            text += QStringLiteral("| a | b |\n|---|:-:|\n| %1 | x |\n\n").arg(section);
        if (section % 5 == 0)
            text += QStringLiteral("$$\n\\sum_{i=0}^{%1} i\n$$\n\n").arg(section);
    }
    return text;
}

struct Note {
    QString text;
    QByteArray utf8;
};

const Note &note(int megabytes)
{
    static std::map<int, Note> notes;
    auto it = notes.find(megabytes);
    if (it == notes.end()) {
        const QString text = generatedNote(qsizetype(megabytes) * 1024 * 1024);
        it = notes.emplace(megabytes, Note {text, text.toUtf8()}).first;
    }
    return it->second;
}

// ---- Peers -----------------------------------------------------------------------------------

#ifdef VELUN_HAVE_MD4C
int md4cBlock(MD_BLOCKTYPE, void *, void *count)
{
    ++*static_cast<long *>(count);
    return 0;
}
int md4cSpan(MD_SPANTYPE, void *, void *count)
{
    ++*static_cast<long *>(count);
    return 0;
}
int md4cText(MD_TEXTTYPE, const MD_CHAR *, MD_SIZE, void *)
{
    return 0;
}

long md4cParse(const QByteArray &bytes)
{
    MD_PARSER parser {};
    parser.abi_version = 0;
    parser.flags = MD_DIALECT_GITHUB;
    parser.enter_block = md4cBlock;
    parser.leave_block = md4cBlock;
    parser.enter_span = md4cSpan;
    parser.leave_span = md4cSpan;
    parser.text = md4cText;
    long count = 0;
    md_parse(bytes.constData(), MD_SIZE(bytes.size()), &parser, &count);
    return count;
}
#endif

// ---- Benchmarks ------------------------------------------------------------------------------

void velunTokens(benchmark::State &state, int megabytes)
{
    const Note &n = note(megabytes);
    benchmark::DoNotOptimize(MarkdownTokenizer::fullTokenization(Block::fullParse(n.text), n.text)); // warm-up
    for (auto _ : state) {
        const std::vector<Block> split = Block::fullParse(n.text);
        benchmark::DoNotOptimize(MarkdownTokenizer::fullTokenization(split, n.text));
    }
    state.SetBytesProcessed(state.iterations() * n.utf8.size());
}

void velunTree(benchmark::State &state, int megabytes)
{
    const Note &n = note(megabytes);
    for (auto _ : state) {
        std::vector<BlockNode> nodes;
        for (const Block &block : Block::fullParse(n.text))
            nodes.push_back(MarkdownAST::blockNode(n.text, block));
        benchmark::DoNotOptimize(nodes);
    }
    state.SetBytesProcessed(state.iterations() * n.utf8.size());
}

#ifdef VELUN_HAVE_MD4C
void md4cFull(benchmark::State &state, int megabytes)
{
    const Note &n = note(megabytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(md4cParse(n.utf8));
    state.SetBytesProcessed(state.iterations() * n.utf8.size());
}
#endif

#ifdef VELUN_HAVE_CMARK
void cmarkFull(benchmark::State &state, int megabytes)
{
    const Note &n = note(megabytes);
    for (auto _ : state) {
        cmark_node *document = cmark_parse_document(n.utf8.constData(), size_t(n.utf8.size()), CMARK_OPT_DEFAULT);
        benchmark::DoNotOptimize(document);
        cmark_node_free(document);
    }
    state.SetBytesProcessed(state.iterations() * n.utf8.size());
}
#endif

/// One character typed in the middle of a long paragraph of the 1 MB note, then deleted again:
/// two keystrokes per iteration, each a cached split plus tokens.
void velunKeystroke(benchmark::State &state)
{
    const QString &text = note(1).text;
    const qsizetype paragraph = text.indexOf(QStringLiteral("\n\n"), text.size() / 2) + 2;
    const qsizetype at = paragraph + 100;
    QString typed = text;
    typed.insert(at, u'k');
    MarkdownTokenizer::tokens(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MarkdownTokenizer::tokens(typed));
        benchmark::DoNotOptimize(MarkdownTokenizer::tokens(text));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

// ---- Memory ----------------------------------------------------------------------------------

/// A field of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:"), or 0.
long statusKilobytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == field) {
            long kilobytes = 0;
            status >> kilobytes;
            return kilobytes;
        }
    }
    return 0;
}

/// How far the resident size rose above where it stood while `work` ran, in kilobytes: freed
/// heap is handed back and the high-water mark reset first, so only this work counts.
template<typename Work>
long peakKilobytesOf(Work &&work)
{
    ::malloc_trim(0);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long before = statusKilobytes("VmRSS:");
    work();
    return std::max(0L, statusKilobytes("VmHWM:") - before);
}

// ---- Growth of pathological inputs -----------------------------------------------------------

QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

QString nestedEmphasis(int depth)
{
    QString text;
    for (int i = 0; i < depth; ++i)
        text += (i % 2 ? QStringLiteral("*x ") : QStringLiteral("_x "));
    for (int i = depth - 1; i >= 0; --i)
        text += (i % 2 ? QStringLiteral("x* ") : QStringLiteral("x_ "));
    return text;
}

QString backtickRuns(qsizetype units)
{
    // Runs of every length from 1 up, each once and followed by a letter, up to `units`: no run
    // has a partner, so every opening run searches in vain (about lengths 1 to 2,000 at n).
    QString text;
    for (int length = 1; text.size() < units; ++length)
        text += QString(length, u'`') + u'a';
    return text;
}

const std::map<std::string, std::function<QString(int)>> &pathologicalInputs()
{
    static const std::map<std::string, std::function<QString(int)>> inputs {
        {"brackets", [](int n) { return repeated(QStringLiteral("["), n); }},
        {"embedOpenings", [](int n) { return repeated(QStringLiteral("![["), n); }},
        {"nestedEmphasis", [](int n) { return nestedEmphasis(n / 2); }},
        {"nestedCrossing", [](int n) {
             // The nest with two emphases that overlap without nesting at its centre.
             const QString nest = nestedEmphasis(n / 2);
             return nest.left(nest.size() / 2) + QStringLiteral("*a _b* c_ ") + nest.mid(nest.size() / 2);
         }},
        {"ruleOfThree", [](int n) { return repeated(QStringLiteral(" *a"), n / 4) + repeated(QStringLiteral("a**a"), n / 4); }},
        {"backtickRuns", [](int n) { return backtickRuns(qsizetype(n) * 20); }},
        {"nestedQuotes", [](int n) { return QString(n / 10, u'>') + QStringLiteral(" q\n"); }},
        // Runs that can all open and close, so that emphases cross in long chains (91 and 61
        // units a copy: about 1,100 and 1,600 copies at n).
        {"crossingUnderscores", [](int n) { return repeated(QStringLiteral(".") + QString(90, u'_'), n / 91); }},
        {"crossingStars", [](int n) { return repeated(QStringLiteral("a") + QString(60, u'*'), n / 61); }},
        {"singleLine", [](int n) { return repeated(QStringLiteral("word *em* [l](u) `c` "), n * 5 / 2); }}, // 5 MB at n
    };
    return inputs;
}

void pathological(benchmark::State &state, std::string name, int n)
{
    const QString text = pathologicalInputs().at(name)(n);
    const auto parseAll = [&] {
        const std::vector<Block> split = Block::fullParse(text);
        benchmark::DoNotOptimize(MarkdownTokenizer::fullTokenization(split, text));
        benchmark::DoNotOptimize(InlineParser::parse(text));
    };
    const long peak = peakKilobytesOf(parseAll);
    for (auto _ : state)
        parseAll();
    state.counters["peak_KB"] = double(peak);
}

// ---- Side-by-side report ---------------------------------------------------------------------

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    std::map<std::string, double> peakKilobytes;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        // The median of the repetitions where there are several, else the one run.
        for (const Run &run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if ((median || single) && run.iterations > 0) {
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
                if (auto peak = run.counters.find("peak_KB"); peak != run.counters.end())
                    peakKilobytes[run.run_name.function_name] = peak->second;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void printRatios(const RatioReporter &reporter)
{
    const auto time = [&](const std::string &name) {
        auto it = reporter.seconds.find(name);
        return it == reporter.seconds.end() ? 0.0 : it->second;
    };
    std::printf("\nSide by side (time of the peer's full parse / ours; above 1 means ours is faster):\n");
    for (int mb : {1, 10}) {
        const std::string suffix = "/" + std::to_string(mb) + "MB";
        const double tokens = time("velun_split_and_tokens" + suffix);
        const double tree = time("velun_syntax_tree" + suffix);
        const double md4c = time("md4c_full_parse" + suffix);
        const double cmark = time("cmark_full_parse" + suffix);
        std::printf("  %2d MB: split+tokens %.2f ms, syntax tree %.2f ms", mb, tokens * 1e3, tree * 1e3);
        if (md4c > 0)
            std::printf(" | md4c %.2f ms: md4c/tokens %.2f, md4c/tree %.2f", md4c * 1e3, md4c / tokens, md4c / tree);
        if (cmark > 0)
            std::printf(" | cmark %.2f ms: cmark/tokens %.2f, cmark/tree %.2f", cmark * 1e3, cmark / tokens,
                        cmark / tree);
        std::printf("\n");
    }
    const double keystroke = time("velun_keystroke_1MB") / 2;
    const double full = time("velun_split_and_tokens/1MB");
    if (keystroke > 0 && full > 0)
        std::printf("  one keystroke in the 1 MB note: %.1f us = %.2f%% of a full split+tokens\n", keystroke * 1e6,
                    100 * keystroke / full);
    std::printf("\nGrowth from n to 2n (about 2.0 for linear time and memory):\n");
    const auto peak = [&](const std::string &name) {
        auto it = reporter.peakKilobytes.find(name);
        return it == reporter.peakKilobytes.end() ? 0.0 : it->second;
    };
    for (const auto &[name, make] : pathologicalInputs()) {
        const double small = time("pathological_" + name + "/n");
        const double large = time("pathological_" + name + "/2n");
        if (small > 0)
            std::printf("  %-20s %8.2f ms -> %8.2f ms  x%.2f   peak %7.0f KB -> %7.0f KB\n", name.c_str(), small * 1e3,
                        large * 1e3, large / small, peak("pathological_" + name + "/n"),
                        peak("pathological_" + name + "/2n"));
    }
}

} // namespace

int main(int argc, char **argv)
{
    for (int mb : {1, 10}) {
        const std::string suffix = "/" + std::to_string(mb) + "MB";
        // Three repetitions each, compared by their medians: a loaded machine makes single runs noisy.
        const auto side = [](benchmark::internal::Benchmark *b) {
            b->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
        };
        side(benchmark::RegisterBenchmark(("velun_split_and_tokens" + suffix).c_str(), velunTokens, mb));
        side(benchmark::RegisterBenchmark(("velun_syntax_tree" + suffix).c_str(), velunTree, mb));
#ifdef VELUN_HAVE_MD4C
        side(benchmark::RegisterBenchmark(("md4c_full_parse" + suffix).c_str(), md4cFull, mb));
#endif
#ifdef VELUN_HAVE_CMARK
        side(benchmark::RegisterBenchmark(("cmark_full_parse" + suffix).c_str(), cmarkFull, mb));
#endif
    }
    benchmark::RegisterBenchmark("velun_keystroke_1MB", velunKeystroke)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    for (const auto &[name, make] : pathologicalInputs()) {
        benchmark::RegisterBenchmark(("pathological_" + name + "/n").c_str(), pathological, name, 100000)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("pathological_" + name + "/2n").c_str(), pathological, name, 200000)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
