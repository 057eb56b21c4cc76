// Live-preview styling of long notes.
//  - One keystroke in a long paragraph of a 1 MB note: the restyle of its dirty paragraphs
//    against a restyle of the whole note (the edit's share of the work).
//  - The whole keystroke through the engine's text view (key event, storage edit, tokens,
//    restyle, layout of what changed, paint of the visible part) against a QPlainTextEdit whose
//    QSyntaxHighlighter colours headings, emphasis and code spans of the same note.
//  - A whole restyle of a 1 MB and of a 2 MB note: the time must grow linearly.
// Cold runs meet the parser's caches empty of the note (its first restyle); warm ones repeat.

#include "MarkdownEngine/LayoutBridge.h"
#include "MarkdownEngine/MarkdownLayoutManagerDelegate.h"
#include "MarkdownEngine/MarkdownStyler.h"
#include "MarkdownEngine/MarkdownTokenizer.h"
#include "MarkdownEngine/NativeTextView.h"
#include "platform/foundation/StringRules.h"
#include "platform/foundation/TextStorage.h"
#include "platform/ui/ScrollView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSyntaxHighlighter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>

namespace {

using platform::Range;
using Clock = std::chrono::steady_clock;

// Counted in QString units of 16 bits, since it is compared with text.size(), so a "1 MB" note is
// 1,048,576 units and takes about twice as many bytes in memory.
constexpr qsizetype megabyte = 1 << 20;

// A note of about `size` units mixing every construct the stylers handle, with one long
// paragraph in its middle, where the keystrokes go.
QString markdownNote(qsizetype size, std::uint32_t seed = 7)
{
    // mt19937 gives the same sequence in every standard library, and the remainders below avoid
    // the library distributions, whose results may differ. Repeated calls with one seed and size
    // build the same note, so benchmarks that use the default seed work on equal text.
    std::mt19937 rng(seed);
    const QString words[] = {u"note"_qs, u"*idea*"_qs, u"**plan**"_qs, u"`code()`"_qs, u"[link](https://example.com/x)"_qs,
                             u"[[Wiki Page]]"_qs, u"https://bare.example.org/path"_qs, u"~~old~~"_qs, u"plain"_qs,
                             u"words"_qs, u"that"_qs, u"wrap"_qs, u"\u00e9t\u00e9"_qs, u"\U0001F600"_qs};
    const auto sentence = [&](int count) {
        QString text;
        // Each word brings a space after it; trimmed() drops the last one, so a caller can append
        // a full stop or a line break directly.
        for (int i = 0; i < count; ++i)
            text += words[rng() % std::size(words)] + u' ';
        return text.trimmed();
    };
    QString text;
    // The loop tests the size before it adds a block, so the text ends somewhat past `size`; the
    // extra room takes that overshoot without another allocation.
    text.reserve(size + 8192);
    const auto longParagraph = [&] {
        // This opening phrase is the marker longParagraphMiddle searches for, so the two must
        // change together. The word list cannot produce it, which keeps the match unique.
        QString paragraph = u"The long paragraph "_qs;
        // Stops at the first sentence that reaches 6000 units, so an offset of 3000 from the start
        // falls near the middle of the paragraph.
        while (paragraph.size() < 6000)
            paragraph += sentence(12) + u". "_qs;
        return paragraph + u"\n\n"_qs;
    };
    bool longWritten = false;
    while (text.size() < size) {
        // Tested before each block, so the long paragraph lands at the first block boundary at or
        // past the half: for 1,048,576 units, the first one from 524,288 on. The flag keeps later
        // rounds from adding it again.
        if (!longWritten && text.size() >= size / 2) {
            text += longParagraph();
            longWritten = true;
        }
        // Values 0 to 4 each pick one construct and 5 to 7 fall to the default, so about three
        // blocks in eight are ordinary paragraphs of 40 words.
        switch (rng() % 8) {
        case 0: text += u"## "_qs + sentence(4) + u"\n\n"_qs; break;
        case 1: text += u"- "_qs + sentence(8) + u"\n- [ ] "_qs + sentence(5) + u"\n  - [x] "_qs + sentence(4) + u"\n\n"_qs; break;
        case 2: text += u"> "_qs + sentence(10) + u"\n> > "_qs + sentence(6) + u"\n\n"_qs; break;
        case 3: text += u"```swift\nlet value = compute(\"text\")\nprint(value)\n```\n\n"_qs; break;
        case 4: text += u"---\n\n"_qs; break;
        default: text += sentence(40) + u"\n\n"_qs; break;
        }
    }
    return text;
}

// Needs a note that contains the marker phrase, as the megabyte notes from markdownNote do. The
// offset is in UTF-16 units, which suits both the engine's ranges and QTextCursor positions.
qsizetype longParagraphMiddle(const QString &note) { return note.indexOf(u"The long paragraph "_qs) + 3000; }

struct ParagraphRanges {
    // Gives the paragraph before the caret's, the caret's own, the one after it and the edited
    // one, in that order. A neighbour missing at the start or end of the text becomes
    // Range::none() instead of being left out, and entries may repeat, as when the edit lies in
    // the caret's paragraph. For a caret paragraph covering 100 to 200, the neighbours are looked
    // up at 99 and at 200.
    static std::vector<Range> aroundCaret(const QString &text, qsizetype caret, Range edited)
    {
        const Range paragraph = platform::paragraphRange(text, Range(caret, 0));
        std::vector<Range> dirty {paragraph.location >= 1 ? platform::paragraphRange(text, Range(paragraph.location - 1, 0))
                                                          : Range::none(),
                                  paragraph,
                                  paragraph.end() < text.size() ? platform::paragraphRange(text, Range(paragraph.end(), 0))
                                                                : Range::none(),
                                  platform::paragraphRange(text, edited)};
        return dirty;
    }
};

// The engine's text view in a scroll view, styled as the editor styles it. With a plain text
// view instead, the restyle leaves layout to the next paint, which shows what styling alone costs.
enum class ViewKind { engine, plain };

// Holds a text view with all it needs to be styled, and acts as its delegate so that an edit leads
// to a restyle. The order of the members matters: bridge is built from view, and base from bridge
// and configuration, so each must be declared after what it uses.
struct StyledEditor : platform::TextViewDelegate {
    md::MarkdownEditorConfiguration configuration = md::MarkdownEditorConfiguration::defaultValue();
    platform::ScrollView scroll {QRectF(0, 0, 800, 600)};
    platform::TextView *view;
    md::MarkdownLayoutManagerDelegate layoutDelegate;
    std::shared_ptr<md::LayoutBridge> bridge = std::make_shared<md::LayoutBridge>(view->sharedTextLayoutManager());
    md::MarkdownStyler::BaseFontAndParagraphStyle base =
        md::MarkdownStyler::baseFontAndParagraphStyle(platform::Font::systemFont(13).familyName(), 13, bridge, configuration);
    // Number of ``` runs at the last count, against which textDidChange compares the new text.
    qsizetype fences = 0;
    // Set to false by the measurements that call restyle themselves, so that the change
    // notification does not do the same work before their clock starts.
    bool restyleOnChange = true;

    // Static because the constructor's initialiser list calls it while later members, such as
    // bridge and base, are not built yet.
    static platform::TextView *makeView(ViewKind kind)
    {
        const QRectF frame(0, 0, 800, 600);
        return kind == ViewKind::engine ? new md::NativeTextView(frame) : new platform::TextView(frame);
    }

    explicit StyledEditor(const QString &note, ViewKind kind = ViewKind::engine) : view(makeView(kind))
    {
        view->textLayoutManager()->setDelegate(&layoutDelegate);
        // The cast gives null for the plain view, which has none of these three settings; the
        // engine view gets the same font and bridge that restyle() passes to the styler.
        if (auto *engineView = dynamic_cast<md::NativeTextView *>(view)) {
            engineView->configuration = configuration;
            engineView->baseFont = base.font;
            engineView->layoutBridge = bridge;
        }
        view->setAutoresizingMask(platform::AutoresizingMask::widthSizable);
        scroll.setDocumentView(view);
        scroll.setHasVerticalScroller(true);
        view->setString(note);
        // Set after setString, so that loading the note does not reach textDidChange; the whole
        // note is restyled explicitly below instead.
        view->setDelegate(this);
        // Must match the loaded text before the first key arrives, or that key would look like a
        // change of fences and restyle the whole note.
        fences = note.count(u"```"_qs);
        restyle({Range(0, note.size())});
        scroll.show();
        view->setFocus();
        const qsizetype caret = longParagraphMiddle(note);
        view->setSelectedRange(Range(caret, 0));
        view->scrollRangeToVisible(Range(caret, 0));
        // Renders the visible part once, so that the first paint is over before any measurement
        // begins.
        scroll.grab();
    }
    // Runs before the members are destroyed, so the view cannot call back into an editor that is
    // partly gone.
    ~StyledEditor() override { view->setDelegate(nullptr); }

    // The parse the editor makes before it restyles.
    struct Parse {
        std::vector<md::MarkdownToken> tokens;
        std::set<qsizetype> active;
        qsizetype caret = 0;
    };
    Parse parse() const
    {
        const QString &text = view->string();
        // The caret is clamped to the text's length, so the position handed to the tokenizer and
        // styler never lies past the end.
        Parse parsed {md::MarkdownTokenizer::tokens(text), {}, std::min(view->selectedRange().location, text.size())};
        // Filled in a second step because it is worked out from the tokens and caret already
        // stored in `parsed`. It belongs to that token list and must travel with it.
        parsed.active = md::MarkdownTokenizer::activeTokenIndices(Range(parsed.caret, 0), parsed.tokens, text, false);
        return parsed;
    }
    // `parsed` must come from the view's current text, since its tokens and caret refer to
    // positions there. It is taken by value so that the tokens can be moved on to the styler; the
    // move leaves caret and active untouched, so the order in which the arguments are evaluated
    // does not matter.
    void restyle(const std::vector<Range> &dirty, Parse parsed)
    {
        md::MarkdownStyler::apply(*view, bridge, dirty, base.font, base.paragraphStyle, parsed.caret, parsed.active,
                                  [](Range) { return std::optional<QString>(); }, std::move(parsed.tokens),
                                  configuration);
    }
    // Parses first, so a clock around this overload covers the parse too, unlike one around the
    // overload above.
    void restyle(const std::vector<Range> &dirty) { restyle(dirty, parse()); }

    void textDidChange(platform::TextView &) override
    {
        if (!restyleOnChange)
            return;
        const QString &text = view->string();
        const qsizetype caret = std::min(view->selectedRange().location, text.size());
        // Takes the unit just before the caret as the edited one: with the caret at 501 that is
        // Range(500, 1). The max keeps the location at 0 when the caret is at the start.
        std::vector<Range> dirty = ParagraphRanges::aroundCaret(text, caret, Range(std::max<qsizetype>(caret - 1, 0), 1));
        const qsizetype nowFences = text.count(u"```"_qs);
        // Opening or closing a fence can change the meaning of all the text after it, so a new
        // count widens the work to the whole note. QString::count includes overlapping matches, so
        // a fourth backtick typed after three also counts as a change, from 1 to 2.
        if (nowFences != fences)
            dirty = {Range(0, text.size())};
        fences = nowFences;
        restyle(dirty);
    }
};

// Colours Markdown headings, emphasis and code spans, block by block.
class MarkdownHighlighter : public QSyntaxHighlighter {
public:
    explicit MarkdownHighlighter(QTextDocument *document) : QSyntaxHighlighter(document)
    {
        heading.setFontWeight(QFont::Bold);
        heading.setFontPointSize(18);
        emphasis.setFontItalic(true);
        strong.setFontWeight(QFont::Bold);
        code.setFontFamilies({u"monospace"_qs});
        code.setBackground(QColor(240, 240, 240));
    }

protected:
    void highlightBlock(const QString &text) override
    {
        // The patterns are static, so they are built once and not again for every block.
        static const QRegularExpression headingPattern(u"^#{1,6} .*"_qs);
        static const QRegularExpression strongPattern(u"\\*\\*[^*\\n]+\\*\\*"_qs);
        // The look-arounds reject a star that touches another star, so **plan** gives no match
        // here and is left to strongPattern, while *idea* matches.
        static const QRegularExpression emphasisPattern(u"(?<!\\*)\\*[^*\\n]+\\*(?!\\*)"_qs);
        static const QRegularExpression codePattern(u"`[^`\\n]+`"_qs);
        const auto apply = [&](const QRegularExpression &pattern, const QTextCharFormat &format) {
            for (auto it = pattern.globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                setFormat(int(match.capturedStart()), int(match.capturedLength()), format);
            }
        };
        // setFormat replaces what an earlier call set on the same characters, so the later pattern
        // wins: a code span in a heading ends up with the code format, without the heading's size
        // and weight.
        apply(headingPattern, heading);
        apply(strongPattern, strong);
        apply(emphasisPattern, emphasis);
        apply(codePattern, code);
    }

private:
    QTextCharFormat heading, emphasis, strong, code;
};

// Mirrors the set-up of StyledEditor, with the same size, caret offset, focus and first grab, so
// that both sides of the typing comparison start from the same state.
struct HighlightedPlainTextEdit {
    QPlainTextEdit edit;
    MarkdownHighlighter *highlighter;
    explicit HighlightedPlainTextEdit(const QString &note)
    {
        edit.resize(800, 600);
        edit.setPlainText(note);
        // The document becomes the highlighter's QObject parent and deletes it, so there is no
        // delete here.
        highlighter = new MarkdownHighlighter(edit.document());
        edit.show();
        edit.setFocus();
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(int(longParagraphMiddle(note)));
        edit.setTextCursor(cursor);
        edit.ensureCursorVisible();
        edit.grab();
    }
};

// sendEvent delivers at once and does not take ownership, so the events can live on the stack, and
// the handling of the key falls within the caller's timing.
void typeA(QWidget *target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_qs);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, u"a"_qs);
    QApplication::sendEvent(target, &release);
}

double microsecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// One keystroke's restyle in the long paragraph: the edit lands in the storage and is parsed,
// then the clock runs while its dirty paragraphs are restyled (with the token passes).
double keystrokeRestyleMicroseconds(StyledEditor &editor)
{
    // Stays off for this editor from here on; otherwise the edit below could restyle the paragraph
    // before the clock starts.
    editor.restyleOnChange = false;
    const qsizetype caret = editor.view->selectedRange().location;
    // Each call leaves its character in the note and moves the caret past it, so repeated calls
    // type on through the same paragraph.
    editor.view->textStorage()->replaceCharacters(Range(caret, 0), u"a"_qs);
    editor.view->setSelectedRange(Range(caret + 1, 0));
    // The parse and the dirty ranges are worked out before the clock starts, so the result covers
    // the restyle alone.
    StyledEditor::Parse parsed = editor.parse();
    const std::vector<Range> dirty = ParagraphRanges::aroundCaret(editor.view->string(), caret + 1, Range(caret, 1));
    const auto start = Clock::now();
    editor.restyle(dirty, std::move(parsed));
    return microsecondsSince(start);
}

// The same restyle over the whole note, from the same parse.
double fullRestyleMicroseconds(StyledEditor &editor)
{
    // Parsed outside the clock, as in the keystroke measurement, so that the ratio of the two
    // compares restyle with restyle.
    StyledEditor::Parse parsed = editor.parse();
    const auto start = Clock::now();
    editor.restyle({Range(0, editor.view->string().size())}, std::move(parsed));
    return microsecondsSince(start);
}

void BM_KeystrokeRestyle(benchmark::State &state)
{
    StyledEditor editor(markdownNote(megabyte));
    // SetIterationTime expects seconds: 250 microseconds are passed as 0.00025.
    for (auto _ : state)
        state.SetIterationTime(keystrokeRestyleMicroseconds(editor) / 1e6);
}
// The fixed count bounds the growth of the paragraph, which gains one character per iteration, to
// the same 200 characters in each run.
BENCHMARK(BM_KeystrokeRestyle)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

void BM_FullRestyle(benchmark::State &state)
{
    StyledEditor editor(markdownNote(qsizetype(state.range(0)) * megabyte));
    for (auto _ : state)
        state.SetIterationTime(fullRestyleMicroseconds(editor) / 1e6);
}
BENCHMARK(BM_FullRestyle)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_TypingInNativeTextView(benchmark::State &state)
{
    // restyleOnChange keeps its default of true here, so each key goes through textDidChange and
    // its restyle within the timed loop.
    StyledEditor editor(markdownNote(megabyte));
    for (auto _ : state) {
        typeA(editor.view);
        // grab() renders synchronously, which brings the layout and paint of the visible part into
        // the iteration instead of leaving them for a later event.
        benchmark::DoNotOptimize(editor.scroll.grab());
    }
}
BENCHMARK(BM_TypingInNativeTextView)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_TypingInHighlightedPlainTextEdit(benchmark::State &state)
{
    HighlightedPlainTextEdit peer(markdownNote(megabyte));
    for (auto _ : state) {
        typeA(&peer.edit);
        benchmark::DoNotOptimize(peer.edit.grab());
    }
}
BENCHMARK(BM_TypingInHighlightedPlainTextEdit)->Unit(benchmark::kMicrosecond)->Iterations(300);

// Needs at least one run. With an odd count the result is the middle sample, index 50 of 101; with
// an even count it is the upper of the two middle ones. A single slow run hardly moves it, as it
// would a mean.
template <typename Body>
double medianOf(int runs, Body body)
{
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i)
        samples.push_back(body());
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// A whole restyle with the parse, of a note never seen before (the parser's caches know
// nothing of it: cold) and of it again (warm).
std::pair<double, double> coldAndWarmFullRestyle(qsizetype size, std::uint32_t seed)
{
    const QString note = markdownNote(size, seed);
    // Starts empty because the constructor restyles the text it is given; passing the note here
    // would fill the caches before the cold run.
    StyledEditor editor(u""_qs);
    // Turned off before setString, so that loading the note cannot set off a restyle that would
    // warm the caches.
    editor.restyleOnChange = false;
    editor.view->setString(note);
    const auto parsedAndRestyled = [&] {
        const auto start = Clock::now();
        editor.restyle({Range(0, note.size())});
        return microsecondsSince(start);
    };
    // Must be the first restyle of this note, since it is what fills the caches that the warm runs
    // below then meet.
    const double cold = parsedAndRestyled();
    const double warm = medianOf(3, parsedAndRestyled);
    return {cold, warm};
}

} // namespace

int main(int argc, char **argv)
{
    // Has to happen before QApplication is built, as the platform plugin is chosen there. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The ratios, measured once more side by side.
    for (const ViewKind kind : {ViewKind::engine, ViewKind::plain}) {
        // A new editor for each kind, so both start from the same unedited note. The full restyles
        // come second and so work on the note with the 101 typed characters in it.
        StyledEditor editor(markdownNote(megabyte), kind);
        const double keystroke = medianOf(101, [&] { return keystrokeRestyleMicroseconds(editor); });
        const double full = medianOf(5, [&] { return fullRestyleMicroseconds(editor); });
        std::printf("restyle after one keystroke in a long paragraph of a 1 MB note, %s: %.1f us; full restyle "
                    "%.1f us; ratio %.4f (%.2f%%)\n",
                    kind == ViewKind::engine ? "with the layout of what shows" : "styling alone", keystroke, full,
                    keystroke / full, 100 * keystroke / full);
    }
    {
        constexpr int keys = 300;
        StyledEditor ours(markdownNote(megabyte));
        HighlightedPlainTextEdit peer(markdownNote(megabyte));
        // The grab is passed in separately because the widget that takes the keys need not be the
        // one that is rendered: the engine's keys go to the view, but its scroll view is grabbed.
        const auto timeTyping = [&](QWidget *target, auto grab) {
            const auto start = Clock::now();
            for (int i = 0; i < keys; ++i) {
                typeA(target);
                benchmark::DoNotOptimize(grab());
            }
            // A mean over all keys, so an occasional slow key counts in the result, unlike in the
            // medians above.
            return microsecondsSince(start) / keys;
        };
        const double oursUs = timeTyping(ours.view, [&] { return ours.scroll.grab(); });
        const double peerUs = timeTyping(&peer.edit, [&] { return peer.edit.grab(); });
        std::printf("typing %d characters into a long paragraph of a 1 MB note: NativeTextView %.1f us/key, "
                    "QPlainTextEdit with a Markdown highlighter %.1f us/key, ratio %.2f\n",
                    keys, oursUs, peerUs, oursUs / peerUs);
    }
    {
        // The seeds differ from the default and from each other. With a shared seed, the 2 MB note
        // would open with the same blocks as the 1 MB one, and its cold run could find them in the
        // caches.
        const auto [cold1, warm1] = coldAndWarmFullRestyle(megabyte, 11);
        const auto [cold2, warm2] = coldAndWarmFullRestyle(2 * megabyte, 12);
        std::printf("whole restyle, cold caches: 1 MB %.1f ms, 2 MB %.1f ms, ratio %.2f\n", cold1 / 1000, cold2 / 1000,
                    cold2 / cold1);
        std::printf("whole restyle, warm caches: 1 MB %.1f ms, 2 MB %.1f ms, ratio %.2f (2.00 is linear)\n",
                    warm1 / 1000, warm2 / 1000, warm2 / warm1);
    }
    benchmark::Shutdown();
    return 0;
}
