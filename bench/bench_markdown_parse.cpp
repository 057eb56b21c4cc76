// Parsing on generated 1 MB and 10 MB notes of varied content: the full block split plus tokens,
// cold (caches emptied before each pass) and warm, and the syntax-tree build, each beside md4c's
// and cmark's full parse of the same bytes in the same run; typing fresh characters into a long
// paragraph, as a share of a cold full pass; a 5 MB single line; the peak memory of tokenizing
// the 10 MB note; and the growth in time and memory of pathological inputs from n to 2n.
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

/// Words of running prose, drawn with a skew so that common words recur as they do in notes.
class Prose {
public:
    explicit Prose(std::mt19937 &generator) : rng(generator) {}

    QString word()
    {
        static const char *const common[] = {"the", "a", "of", "to", "and", "in", "is", "that", "for", "it", "with",
                                             "as", "on", "was", "this", "be", "by", "we", "are", "from"};
        static const char *const rare[] = {
            "meeting", "draft", "budget", "release", "review", "parser", "editor", "window", "garden", "recipe",
            "travel", "invoice", "sketch", "chapter", "outline", "deadline", "backlog", "research", "question",
            "answer", "summary", "kernel", "lattice", "harbour", "weather", "morning", "evening", "library",
            "project", "milestone", "customer", "feedback", "prototype", "reading", "history", "notebook"};
        if (rng() % 3 != 0)
            return QString::fromLatin1(common[rng() % std::size(common)]);
        QString w = QString::fromLatin1(rare[rng() % std::size(rare)]);
        if (rng() % 7 == 0)
            w += QString::number(rng() % 100);
        return w;
    }

    /// A sentence of `count` words with the inline constructs notes use, now and then.
    QString sentence(int count)
    {
        QString s;
        for (int i = 0; i < count; ++i) {
            QString w = word();
            switch (rng() % 48) {
            case 0: w = QStringLiteral("*%1*").arg(w); break;
            case 1: w = QStringLiteral("**%1 %2**").arg(w, word()); break;
            case 2: w = QStringLiteral("`%1()`").arg(w); break;
            case 3: w = QStringLiteral("[%1](https://example.org/%2/%3)").arg(w, word()).arg(rng() % 10000); break;
            case 4: w = QStringLiteral("[[%1 %2|%3]]").arg(w, word()).arg(rng() % 100000, 5, 16, QLatin1Char('0')); break;
            case 5: w = QStringLiteral("~~%1~~").arg(w); break;
            case 6: w = QStringLiteral("$x_%1^2$").arg(rng() % 10); break;
            case 7: w = QStringLiteral("_%1_").arg(w); break;
            case 8: w += QStringLiteral(","); break;
            case 9: w = QStringLiteral("(%1)").arg(w); break;
            default: break;
            }
            s += (i ? QStringLiteral(" ") : QString()) + w;
        }
        s[0] = s[0].toUpper();
        return s + (rng() % 5 == 0 ? QStringLiteral("?") : QStringLiteral("."));
    }

    QString paragraph(int sentences)
    {
        QString p;
        for (int i = 0; i < sentences; ++i)
            p += (i ? QStringLiteral(" ") : QString()) + sentence(6 + int(rng() % 18));
        return p;
    }

private:
    std::mt19937 &rng;
};

/// A note of about `bytes` UTF-8 bytes, shaped like a long working note: headings, paragraphs of
/// varied length (some wrapped over lines), bullet, numbered and task lists (nested), quotes, code
/// in several languages, tables, formulas and rules. Almost every block text is distinct.
QString generatedNote(qsizetype bytes, unsigned seed)
{
    std::mt19937 rng(seed);
    Prose prose(rng);
    QString text;
    text.reserve(bytes + 4096);
    const auto code = [&] {
        static const char *const languages[] = {"js", "python", "cpp", "sh", ""};
        QString block = QStringLiteral("```%1\n").arg(QString::fromLatin1(languages[rng() % 5]));
        const int lines = 2 + int(rng() % 12);
        for (int i = 0; i < lines; ++i)
            block += QString(int(rng() % 3) * 4, u' ')
                     + QStringLiteral("%1 = %2(%3, %4);  // %5\n").arg(prose.word(), prose.word()).arg(rng() % 1000)
                           .arg(prose.word(), prose.sentence(3));
        return block + QStringLiteral("```\n");
    };
    const auto table = [&] {
        const int columns = 2 + int(rng() % 4);
        QString header = QStringLiteral("|");
        QString delimiter = QStringLiteral("|");
        for (int c = 0; c < columns; ++c) {
            header += QStringLiteral(" %1 |").arg(prose.word());
            delimiter += c == 0 ? QStringLiteral(":---|") : QStringLiteral("---:|");
        }
        QString rows = header + u'\n' + delimiter + u'\n';
        const int count = 2 + int(rng() % 8);
        for (int r = 0; r < count; ++r) {
            rows += u'|';
            for (int c = 0; c < columns; ++c)
                rows += QStringLiteral(" %1 %2 |").arg(prose.word()).arg(rng() % 1000);
            rows += u'\n';
        }
        return rows;
    };
    const auto list = [&] {
        QString items;
        const int count = 2 + int(rng() % 7);
        const int style = int(rng() % 3);
        for (int i = 0; i < count; ++i) {
            const QString indent(rng() % 4 == 0 ? 2 : 0, u' ');
            const QString marker = style == 0   ? QStringLiteral("- ")
                                   : style == 1 ? QStringLiteral("%1. ").arg(i + 1)
                                                : (rng() % 2 ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] "));
            items += indent + marker + prose.sentence(3 + int(rng() % 12)) + u'\n';
        }
        return items;
    };
    for (int section = 0; text.size() < bytes; ++section) {
        text += QStringLiteral("%1 %2\n\n").arg(QString(1 + int(rng() % 3), u'#'), prose.sentence(2 + int(rng() % 5)));
        const int blocks = 3 + int(rng() % 8);
        for (int b = 0; b < blocks; ++b) {
            const unsigned pick = rng() % 20;
            if (pick < 9) {
                // Paragraphs: most on one line, some wrapped by hand.
                QString paragraph = prose.paragraph(1 + int(rng() % 6));
                if (rng() % 4 == 0)
                    paragraph.replace(QStringLiteral(". "), QStringLiteral(".\n"));
                text += paragraph + u'\n';
            } else if (pick < 13) {
                text += list();
            } else if (pick < 15) {
                text += QStringLiteral("> ") + prose.paragraph(1 + int(rng() % 3)) + QStringLiteral("\n> ")
                        + prose.sentence(5) + u'\n';
            } else if (pick < 17) {
                text += code();
            } else if (pick < 19) {
                text += table();
            } else if (rng() % 2) {
                text += QStringLiteral("$$\n\\int_0^{%1} f(x)\\,dx = %2\n$$\n").arg(rng() % 100).arg(rng() % 1000);
            } else {
                text += QStringLiteral("---\n");
            }
            text += u'\n';
        }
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
        const QString text = generatedNote(qsizetype(megabytes) * 1024 * 1024, 7u + unsigned(megabytes));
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

// ---- Benchmarks ------------------------------------------------------------------------------

void clearParserCaches()
{
    Block::clearCache();
    MarkdownTokenizer::clearCaches();
}

/// The split and tokens of a whole note through `tokens`, as the editor gets them when it opens
/// the note: cold, every cache emptied before each pass.
void velunTokensCold(benchmark::State &state, int megabytes)
{
    const Note &n = note(megabytes);
    for (auto _ : state) {
        state.PauseTiming();
        clearParserCaches();
        state.ResumeTiming();
        benchmark::DoNotOptimize(MarkdownTokenizer::tokens(n.text));
    }
    state.SetBytesProcessed(state.iterations() * n.utf8.size());
    state.counters["blocks"] = double(Block::fullParse(n.text).size());
    state.counters["tokens"] = double(MarkdownTokenizer::sharedTokens(n.text, nullptr, {})->size());
}

/// As the cold pass, through the shared list the editor takes (no copy handed out).
void velunSharedTokensCold(benchmark::State &state, int megabytes)
{
    const Note &n = note(megabytes);
    for (auto _ : state) {
        state.PauseTiming();
        clearParserCaches();
        state.ResumeTiming();
        benchmark::DoNotOptimize(MarkdownTokenizer::sharedTokens(n.text, nullptr, {}));
    }
    state.SetBytesProcessed(state.iterations() * n.utf8.size());
}

/// The same full split and tokenization again and again, the caches left as the last pass left
/// them (the block cache holds the last 4,096 block texts; a note with more blocks misses anyway).
void velunTokensWarm(benchmark::State &state, int megabytes)
{
    const Note &n = note(megabytes);
    benchmark::DoNotOptimize(MarkdownTokenizer::fullTokenization(Block::fullParse(n.text), n.text));
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownTokenizer::fullTokenization(Block::fullParse(n.text), n.text));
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

/// Typing into the middle of the longest paragraph of the note's middle third: each key puts a
/// fresh character at the caret, so every keystroke is a new text the caches have not seen.
void velunKeystroke(benchmark::State &state, int megabytes, bool editRecord)
{
    const QString &original = note(megabytes).text;
    qsizetype longest = 0;
    qsizetype caret = 0;
    for (qsizetype start = original.size() / 3; start < 2 * original.size() / 3;) {
        const qsizetype end = original.indexOf(u'\n', start);
        if (end < 0)
            break;
        if (end - start > longest && original.at(start).isLetter()) {
            longest = end - start;
            caret = start + longest / 2;
        }
        start = end + 1;
    }
    QString text = original;
    clearParserCaches();
    MarkdownTokenizer::tokens(text);
    static const char16_t keys[] = u"etaoinshrdlu cmfwypvbgk";
    size_t typed = 0;
    QString previous;
    for (auto _ : state) {
        state.PauseTiming();
        previous = text;
        text.insert(caret, QChar(keys[typed++ % (std::size(keys) - 1)]));
        state.ResumeTiming();
        // The editor's path knows the edit from the text storage and shares the list; `tokens`
        // compares the texts and returns a copy.
        if (editRecord)
            benchmark::DoNotOptimize(
                MarkdownTokenizer::sharedTokens(text, &previous, TextDiff::ofEdit(platform::Range(caret, 1), text.size())));
        else
            benchmark::DoNotOptimize(MarkdownTokenizer::tokens(text));
        ++caret;
    }
    state.counters["paragraph_units"] = double(longest);
}

QString singleLine(qsizetype units)
{
    std::mt19937 rng(11);
    Prose prose(rng);
    QString line;
    line.reserve(units + 256);
    while (line.size() < units)
        line += prose.sentence(12) + u' ';
    return line;
}

/// One line of prose of 5 MB (UTF-8), cold.
void velunSingleLine(benchmark::State &state)
{
    static const QString line = singleLine(5 * 1024 * 1024);
    static const qsizetype bytes = line.toUtf8().size();
    for (auto _ : state) {
        state.PauseTiming();
        clearParserCaches();
        state.ResumeTiming();
        benchmark::DoNotOptimize(MarkdownTokenizer::tokens(line));
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

/// Peak memory of tokenizing the 10 MB note cold through `tokens`, above the note's own text,
/// against the size of that text in UTF-16 (and md4c's peak on the same bytes).
void velunTokenMemory(benchmark::State &state)
{
    const Note &n = note(10);
    long peak = 0;
    long sharedPeak = 0;
    long peerPeak = 0;
    for (auto _ : state) {
        clearParserCaches();
        peak = std::max(peak, peakKilobytesOf([&] { benchmark::DoNotOptimize(MarkdownTokenizer::tokens(n.text)); }));
        clearParserCaches();
        sharedPeak = std::max(sharedPeak, peakKilobytesOf([&] {
            benchmark::DoNotOptimize(MarkdownTokenizer::sharedTokens(n.text, nullptr, {}));
        }));
        clearParserCaches();
#ifdef VELUN_HAVE_MD4C
        peerPeak = std::max(peerPeak, peakKilobytesOf([&] { benchmark::DoNotOptimize(md4cParse(n.utf8)); }));
#endif
    }
    state.counters["peak_KB"] = double(peak);
    state.counters["shared_peak_KB"] = double(sharedPeak);
    state.counters["md4c_peak_KB"] = double(peerPeak);
    state.counters["text_KB"] = double(n.text.size() * 2) / 1024.0;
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
    std::map<std::string, std::map<std::string, double>> counters;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        // The median of the repetitions where there are several, else the one run.
        for (const Run &run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if ((median || single) && run.iterations > 0) {
                const std::string name = run.run_name.function_name;
                seconds[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
                for (const auto &[key, counter] : run.counters)
                    counters[name][key] = counter.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double time(const std::string &name) const
    {
        auto it = seconds.find(name);
        return it == seconds.end() ? 0.0 : it->second;
    }
    double counter(const std::string &name, const std::string &key) const
    {
        auto it = counters.find(name);
        if (it == counters.end())
            return 0.0;
        auto value = it->second.find(key);
        return value == it->second.end() ? 0.0 : value->second;
    }
};

void printRatios(const RatioReporter &reporter)
{
    const auto time = [&](const std::string &name) { return reporter.time(name); };
    std::printf("\nSide by side (time of the peer's full parse / ours; above 1 means ours is faster):\n");
    for (int mb : {1, 10}) {
        const std::string suffix = "/" + std::to_string(mb) + "MB";
        const double cold = time("velun_split_and_tokens_cold" + suffix);
        const double warm = time("velun_split_and_tokens_warm" + suffix);
        const double tree = time("velun_syntax_tree" + suffix);
        const double md4c = time("md4c_full_parse" + suffix);
        const double cmark = time("cmark_full_parse" + suffix);
        const double shared = time("velun_shared_tokens_cold" + suffix);
        std::printf("  %2d MB: split+tokens cold %.2f ms (shared list %.2f ms), warm %.2f ms, syntax tree %.2f ms\n",
                    mb, cold * 1e3, shared * 1e3, warm * 1e3, tree * 1e3);
        if (md4c > 0 && cold > 0 && shared > 0 && warm > 0 && tree > 0)
            std::printf("         md4c %.2f ms: md4c/cold %.2f, md4c/cold shared %.2f, md4c/warm %.2f, md4c/tree %.2f\n",
                        md4c * 1e3, md4c / cold, md4c / shared, md4c / warm, md4c / tree);
        if (cmark > 0 && cold > 0 && warm > 0 && tree > 0)
            std::printf("         cmark %.2f ms: cmark/cold %.2f, cmark/warm %.2f, cmark/tree %.2f\n", cmark * 1e3,
                        cmark / cold, cmark / warm, cmark / tree);
    }
    for (const char *path : {"velun_keystroke", "velun_keystroke_edit_record"}) {
        const std::string name = path;
        for (int mb : {1, 10}) {
            const std::string suffix = "/" + std::to_string(mb) + "MB";
            const double keystroke = time(name + suffix);
            const double full = time("velun_split_and_tokens_cold" + suffix);
            if (keystroke > 0 && full > 0)
                std::printf("  %s in the %2d MB note: %.1f us = %.2f%% of a cold full split+tokens\n", path, mb,
                            keystroke * 1e6, 100 * keystroke / full);
        }
        if (time(name + "/1MB") > 0)
            std::printf("  %s 10 MB / 1 MB: %.2f\n", path, time(name + "/10MB") / time(name + "/1MB"));
    }
    if (const double line = time("velun_single_line_5MB"); line > 0)
        std::printf("  5 MB single line: %.1f ms = %.1f MB/s\n", line * 1e3,
                    reporter.counter("velun_single_line_5MB", "bytes_per_second") / 1e6);
    if (const double peak = reporter.counter("velun_token_memory_10MB", "peak_KB"); peak > 0) {
        const double text = reporter.counter("velun_token_memory_10MB", "text_KB");
        const double shared = reporter.counter("velun_token_memory_10MB", "shared_peak_KB");
        std::printf("  peak memory tokenizing the 10 MB note, above its text: through tokens %.1f MB = %.2f x its"
                    " UTF-16 size; shared list %.1f MB = %.2f x (md4c %.1f MB)\n",
                    peak / 1024, peak / text, shared / 1024, shared / text,
                    reporter.counter("velun_token_memory_10MB", "md4c_peak_KB") / 1024);
    }
    std::printf("\nGrowth from n to 2n (about 2.0 for linear time and memory):\n");
    for (const auto &[name, make] : pathologicalInputs()) {
        const std::string small = "pathological_" + name + "/n";
        const std::string large = "pathological_" + name + "/2n";
        if (time(small) > 0)
            std::printf("  %-20s %8.2f ms -> %8.2f ms  x%.2f   peak %7.0f KB -> %7.0f KB\n", name.c_str(),
                        time(small) * 1e3, time(large) * 1e3, time(large) / time(small),
                        reporter.counter(small, "peak_KB"), reporter.counter(large, "peak_KB"));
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
        side(benchmark::RegisterBenchmark(("velun_split_and_tokens_cold" + suffix).c_str(), velunTokensCold, mb));
        side(benchmark::RegisterBenchmark(("velun_shared_tokens_cold" + suffix).c_str(), velunSharedTokensCold, mb));
        side(benchmark::RegisterBenchmark(("velun_split_and_tokens_warm" + suffix).c_str(), velunTokensWarm, mb));
        side(benchmark::RegisterBenchmark(("velun_syntax_tree" + suffix).c_str(), velunTree, mb));
#ifdef VELUN_HAVE_MD4C
        side(benchmark::RegisterBenchmark(("md4c_full_parse" + suffix).c_str(), md4cFull, mb));
#endif
#ifdef VELUN_HAVE_CMARK
        side(benchmark::RegisterBenchmark(("cmark_full_parse" + suffix).c_str(), cmarkFull, mb));
#endif
        for (bool editRecord : {false, true}) {
            const std::string name = (editRecord ? "velun_keystroke_edit_record" : "velun_keystroke") + suffix;
            benchmark::RegisterBenchmark(name.c_str(), velunKeystroke, mb, editRecord)
                ->Unit(benchmark::kMicrosecond)
                ->Iterations(300)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
        }
    }
    benchmark::RegisterBenchmark("velun_single_line_5MB", velunSingleLine)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("velun_token_memory_10MB", velunTokenMemory)->Unit(benchmark::kMillisecond)->Iterations(2);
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
