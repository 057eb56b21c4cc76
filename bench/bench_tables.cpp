// Tables in live preview: the restyle after one keystroke in a note holding 50 drawn tables of
// varied shapes (some wider than the text column) against the same note with each table
// replaced by a paragraph of the same words. Both include the parse the editor makes first.
// Warm: keystrokes after the note was styled once (unchanged tables keep their pictures).
// Cold: the first whole restyle of a note whose tables were never drawn.

#include "MarkdownEngine/LayoutBridge.h"
#include "MarkdownEngine/MarkdownLayoutManagerDelegate.h"
#include "MarkdownEngine/MarkdownStyler.h"
#include "MarkdownEngine/MarkdownTokenizer.h"
#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/RenderingAttributeKeys.h"
#include "platform/foundation/StringRules.h"
#include "platform/foundation/TextStorage.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>

namespace {

using namespace Qt::StringLiterals;
using platform::Range;
using Clock = std::chrono::steady_clock;

// The double-valued duration keeps fractions of a microsecond, which an integer duration would cut
// off.
double microsecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// No entry holds a pipe or a space, so a word cannot split a table cell, and several carry inline
// markup, so the prose variant gives the styler work too.
const QString words[] = {u"alpha"_s, u"*beta*"_s, u"`gamma()`"_s, u"delta"_s, u"**eps**"_s, u"~~zeta~~"_s,
                         u"\u00e9t\u00e9"_s, u"42"_s, u"[link](https://example.com)"_s, u"theta"_s};

// A note of 50 tables among prose; with `withTables` false each table is a paragraph of the
// same cell words. `salt` makes the tables' text differ from those of another note.
QString tableNote(bool withTables, int salt)
{
    // The fixed seed makes two calls draw the same numbers in the same order, whatever
    // `withTables` and `salt` are. The table and the prose are both built on each turn for this
    // reason: the two notes then differ only in how the words are laid out.
    std::mt19937 rng(17);
    const auto word = [&] { return words[rng() % std::size(words)]; };
    QString note;
    for (int t = 0; t < 50; ++t) {
        for (int p = 0; p < 3; ++p) {
            QString paragraph;
            for (int w = 0; w < 30; ++w)
                paragraph += word() + u' ';
            note += paragraph.trimmed() + u"\n\n"_s;
        }
        // Gives 2 to 8 columns and, on the next line, 2 to 10 body rows. The loop adds two more
        // lines, the header (r = 0) and the delimiter row (r = 1).
        const int columns = 2 + int(rng() % 7);
        const int rows = 2 + int(rng() % 9);
        QString table;
        QString prose;
        for (int r = 0; r < rows + 2; ++r) {
            table += u'|';
            for (int c = 0; c < columns; ++c) {
                // Columns 1, 4 and 7 are centred by the delimiter row. Other cells get a number
                // made from note, table and column: salt 1, table 3, column 2 gives 1032. As t *
                // 10 + c stays below 1000, notes with different salts share no cell text.
                const QString cell = r == 1 ? (c % 3 == 1 ? u":-:"_s : u"---"_s)
                                            : word() + u' ' + QString::number(salt * 1000 + t * 10 + c);
                table += u' ' + cell + u" |"_s;
                // The delimiter row is layout and not words, so the paragraph variant leaves it
                // out.
                if (r != 1)
                    prose += cell + u' ';
            }
            table += u'\n';
        }
        // The extra newline puts a blank line after the last row, which ends the table before the
        // next paragraph begins.
        note += withTables ? table + u'\n' : prose.trimmed() + u"\n\n"_s;
    }
    return note;
}

struct StyledNote {
    // Members are initialised in the order they are declared, and later ones use earlier ones:
    // `bridge` needs the view's layout manager, and `base` needs both `bridge` and
    // `configuration`. Keep that order when adding fields.
    md::MarkdownEditorConfiguration configuration = md::MarkdownEditorConfiguration::defaultValue();
    md::NativeTextView view {QRectF(0, 0, 700, 600)};
    md::MarkdownLayoutManagerDelegate layoutDelegate;
    std::shared_ptr<md::LayoutBridge> bridge = std::make_shared<md::LayoutBridge>(view.sharedTextLayoutManager());
    md::MarkdownStyler::BaseFontAndParagraphStyle base =
        md::MarkdownStyler::baseFontAndParagraphStyle(platform::Font::systemFont(13).familyName(), 13, bridge, configuration);
    qsizetype caret = 0;

    explicit StyledNote(const QString &note)
    {
        view.textLayoutManager()->setDelegate(&layoutDelegate);
        view.configuration = configuration;
        view.baseFont = base.font;
        view.layoutBridge = bridge;
        view.setString(note);
        // The keystrokes go into the prose paragraph in the middle of the note.
        caret = platform::paragraphRange(note, Range(note.size() / 2, 0)).location;
        // The middle of the note may fall on a table row. Each row is a paragraph that starts with
        // a pipe, so the caret moves on row by row until it reaches a line that does not.
        while (caret < note.size() && note.at(caret) == u'|')
            caret = platform::paragraphRange(note, Range(caret, 0)).end();
        caret += 2;
    }
    void restyle(const std::vector<Range> &dirty)
    {
        const QString &text = view.string();
        // The whole text is parsed however small `dirty` is, so this cost is part of both the
        // keystroke and the full figures. The active tokens must be found before the call below,
        // because it moves `tokens` away.
        std::vector<md::MarkdownToken> tokens = md::MarkdownTokenizer::tokens(text);
        const auto active = md::MarkdownTokenizer::activeTokenIndices(Range(caret, 0), tokens, text, false);
        md::MarkdownStyler::apply(view, bridge, dirty, base.font, base.paragraphStyle, caret, active,
                                  [](Range) { return std::optional<QString>(); }, std::move(tokens), configuration);
    }
    double fullRestyleMicroseconds()
    {
        const auto start = Clock::now();
        restyle({Range(0, view.string().size())});
        return microsecondsSince(start);
    }
    double keystrokeMicroseconds()
    {
        // The insertion comes before the clock starts, so only the parse and the restyle are
        // timed. The caret then steps past the new letter, and repeated calls type a run of
        // letters into one paragraph.
        view.textStorage()->replaceCharacters(Range(caret, 0), u"a"_s);
        ++caret;
        const auto start = Clock::now();
        restyle({platform::paragraphRange(view.string(), Range(caret, 0))});
        return microsecondsSince(start);
    }
    // The pictures on the tables' anchors, in text order.
    std::vector<platform::Image> pictures() const
    {
        std::vector<platform::Image> found;
        view.textStorage()->enumerateAttribute(md::AttributeKey::latexRenderedImage(),
                                               Range(0, view.string().size()),
                                               [&](const platform::AttributeValue &value, Range, bool &) {
                                                   if (const auto image = value.imageValue())
                                                       found.push_back(*image);
                                               });
        return found;
    }
};

template <typename Body>
double medianOf(int runs, Body body)
{
    // An odd count has a true middle: 101 runs give index 50, with 50 samples on either side.
    // `runs` must be at least 1, since the last line reads an element.
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i)
        samples.push_back(body());
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void BM_KeystrokeRestyle(benchmark::State &state)
{
    StyledNote note(tableNote(state.range(0) != 0, 0));
    // This untimed pass styles the whole note first, so the loop measures warm keystrokes only.
    note.fullRestyleMicroseconds();
    for (auto _ : state)
        state.SetIterationTime(note.keystrokeMicroseconds() / 1e6);
}
// With manual time the library reports what SetIterationTime was given, in seconds, hence the
// division by 1e6 above. The fixed 200 iterations make both variants type the same number of
// letters.
BENCHMARK(BM_KeystrokeRestyle)->ArgName("tables")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that. A value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The ratios, side by side in one run.
    {
        // Salt 1 gives these tables other text than the salt 0 notes of the benchmarks above, so
        // pictures drawn there do not match them and the first restyle here is really cold.
        StyledNote tables(tableNote(true, 1));
        StyledNote prose(tableNote(false, 1));
        const double coldTables = tables.fullRestyleMicroseconds();
        const double coldProse = prose.fullRestyleMicroseconds();
        // Taken after the cold pass has drawn the tables and before any keystroke, as the
        // reference for the comparison below.
        const std::vector<platform::Image> before = tables.pictures();
        const double warmTables = medianOf(101, [&] { return tables.keystrokeMicroseconds(); });
        const double warmProse = medianOf(101, [&] { return prose.keystrokeMicroseconds(); });
        const std::vector<platform::Image> after = tables.pictures();
        // With equal counts, a picture is counted when it differs from the one at the same place
        // before typing: 50 and 50 with two unequal pairs prints 2 of 50.
        size_t rebuilt = before.size() == after.size() ? 0 : before.size();
        for (size_t i = 0; i < before.size() && i < after.size(); ++i)
            rebuilt += before[i] == after[i] ? 0 : 1;
        std::printf("restyle after one keystroke, warm: 50 tables %.1f us, same words without tables %.1f us, "
                    "ratio %.2f; pictures rebuilt by 101 keystrokes: %zu of %zu\n",
                    warmTables, warmProse, warmTables / warmProse, rebuilt, before.size());
        std::printf("first whole restyle, cold (tables never drawn): 50 tables %.1f ms, without tables %.1f ms, "
                    "ratio %.2f\n",
                    coldTables / 1000, coldProse / 1000, coldTables / coldProse);
    }
    benchmark::Shutdown();
    return 0;
}
