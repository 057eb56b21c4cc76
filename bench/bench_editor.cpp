// The whole editor as a host embeds it (wrapper, coordinator, styling, layout, painting) on a
// 1 MB Markdown note, against Qt's QPlainTextEdit in the same run:
//  - opening the note up to its first styled screen painted, against QPlainTextEdit opening the
//    same text (cold: the tokenizer's caches emptied first; warm: the same note again);
//  - typing 1,000 characters into the middle, against QPlainTextEdit with a Markdown
//    QSyntaxHighlighter (each keystroke painted);
//  - a caret move that reveals a bold span's markers and one that hides them again.
#include "MarkdownEngine/MarkdownTokenizer.h"
#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/NativeTextViewContainer.h"
#include "MarkdownEngine/NativeTextViewWrapper.h"
#include "platform/ui/RepresentableHost.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Shared by the typing benchmarks and the closing comparison, so editor and peer take the same
// number of keys.
constexpr int keystrokes = 1000;
constexpr QSize windowSize(800, 600);

// About 1 MB of varied Markdown: headings, emphasis, links, wiki links, lists, tasks, quotes,
// inline and fenced code.
QString megabyteNote()
{
    // Cycles through eight kinds of block until the text reaches 1,048,576 UTF-16 units. The size
    // is tested only between blocks, so the text overshoots by at most one block, which the extra
    // 4096 reserved units cover without another allocation.
    QString text;
    text.reserve((1 << 20) + 4096);
    for (int i = 0; text.size() < (1 << 20); ++i) {
        switch (i % 8) {
        case 0: text += QStringLiteral("## Section %1\n\n").arg(i); break;
        case 1:
            // arg() replaces every %1 at once, so block 9 reads "bold 9", links to ".../9" and
            // names "Note 9". The running number keeps the blocks from being identical.
            text += QStringLiteral("Plain words with **bold %1** and *italic* text, a [link](https://example.org/%1) "
                                   "and a [[Note %1]] in one paragraph that wraps in a wide window.\n\n")
                        .arg(i);
            break;
        case 2: text += QStringLiteral("- item %1 with `code`\n- second item\n  - nested item\n\n").arg(i); break;
        case 3: text += QStringLiteral("- [ ] task %1\n- [x] done task\n\n").arg(i); break;
        case 4: text += QStringLiteral("> A quoted line %1 with ~~struck~~ words.\n\n").arg(i); break;
        case 5: text += QStringLiteral("```swift\nlet value%1 = compute(%1)\nprint(value%1)\n```\n\n").arg(i); break;
        case 6: text += QStringLiteral("1. first %1\n2. second\n\n").arg(i); break;
        default:
            text += QStringLiteral("Another paragraph %1 of ordinary prose, long enough to wrap once or twice when "
                                   "the editor is about eight hundred points wide on the desktop.\n\n")
                        .arg(i);
            break;
        }
    }
    return text;
}

// sendEvent() delivers synchronously, past the event queue, so the events can live on the stack
// and the key has been handled on return. The text "a" is what gets inserted; sendKey() leaves the
// text out, as its keys only move the caret.
void typeA(QWidget *target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &release);
}

void sendKey(QWidget *target, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// The editor in a window, as an app hosts it.
struct Editor {
    // Declaration order matters: the host refers to the window's content view and to the text, and
    // being declared last it is destroyed first.
    platform::Window window{QRectF(0, 0, windowSize.width(), windowSize.height()), platform::WindowStyle::titled};
    platform::State<QString> text;
    std::unique_ptr<platform::RepresentableHost<md::NativeTextViewWrapper>> host;

    explicit Editor(const QString &note) : text(note)
    {
        // The closure captures this, so an Editor must stay at the address where it was made. Each
        // call builds a fresh wrapper bound to the same text and document id.
        host = std::make_unique<platform::RepresentableHost<md::NativeTextViewWrapper>>(*window.contentView(), [this] {
            md::NativeTextViewWrapper wrapper;
            wrapper.text = text.binding();
            wrapper.documentId = QStringLiteral("bench");
            wrapper.fontSize = 13;
            return wrapper;
        });
        host->observe(text);
        host->render();
        window.orderFront();
    }
    // The cast is unchecked: it relies on the host's document view being a
    // NativeTextViewContainer. The constructor renders first, so callers can use this as soon as
    // the Editor exists.
    md::NativeTextView &view() const
    {
        return *static_cast<md::NativeTextViewContainer *>(host->view()->documentView())->textView;
    }
    // grab() paints into a pixmap at once, without waiting for a paint event, so the painting
    // falls inside the timed span. DoNotOptimize keeps the result in use.
    void paint() { benchmark::DoNotOptimize(window.contentView()->grab()); }
};

// The peer's Markdown styling: regular expressions run over one block at a time, with the block
// state carrying fenced code from line to line. It only sets character formats and hides no
// markers.
class MarkdownHighlighter final : public QSyntaxHighlighter {
public:
    explicit MarkdownHighlighter(QTextDocument *document) : QSyntaxHighlighter(document)
    {
        QTextCharFormat heading;
        heading.setFontWeight(QFont::Bold);
        heading.setFontPointSize(18);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        QTextCharFormat italic;
        italic.setFontItalic(true);
        QTextCharFormat code;
        code.setFontFamilies({QStringLiteral("monospace")});
        QTextCharFormat link;
        link.setForeground(Qt::blue);
        QTextCharFormat muted;
        muted.setForeground(Qt::gray);
        // Applied in this order, and a later setFormat() replaces an earlier one where they
        // overlap, so a link inside a heading loses the heading's format. The lookarounds in the
        // italic pattern keep it off the double asterisks of bold text.
        rules = {{QRegularExpression(QStringLiteral("^#{1,6} .*")), heading},
                 {QRegularExpression(QStringLiteral("\\*\\*[^*]+\\*\\*")), bold},
                 {QRegularExpression(QStringLiteral("(?<!\\*)\\*[^*]+\\*(?!\\*)")), italic},
                 {QRegularExpression(QStringLiteral("`[^`]+`")), code},
                 {QRegularExpression(QStringLiteral("\\[[^\\]]+\\]\\([^)]+\\)")), link},
                 {QRegularExpression(QStringLiteral("\\[\\[[^\\]]+\\]\\]")), link},
                 {QRegularExpression(QStringLiteral("^>.*")), muted},
                 {QRegularExpression(QStringLiteral("^\\s*([-*+]|\\d+\\.) ")), muted}};
        fence.setFontFamilies({QStringLiteral("monospace")});
    }

protected:
    void highlightBlock(const QString &block) override
    {
        const bool fenceLine = block.startsWith(QStringLiteral("```"));
        // State 1 means that the block leaves a fence open. The first block sees -1 as its
        // previous state, which counts as outside.
        const int inside = previousBlockState() == 1 ? 1 : 0;
        if (inside || fenceLine) {
            setFormat(0, int(block.size()), fence);
            // A fence line flips the state and other lines keep it. For "```swift", "print(...)",
            // "```" the states are 1, 1, 0, so the line after the closing fence is styled by the
            // rules again.
            setCurrentBlockState(fenceLine ? 1 - inside : inside);
            return;
        }
        // A block keeps its state until it is set anew, so a line that was once inside a fence has
        // to be put back to 0 or the lines below would still count as code.
        setCurrentBlockState(0);
        for (const auto &[pattern, format] : rules) {
            for (auto match = pattern.globalMatch(block); match.hasNext();) {
                const QRegularExpressionMatch m = match.next();
                setFormat(int(m.capturedStart()), int(m.capturedLength()), format);
            }
        }
    }

private:
    std::vector<std::pair<QRegularExpression, QTextCharFormat>> rules;
    QTextCharFormat fence;
};

struct HighlightedEdit {
    QPlainTextEdit edit;
    // Needs edit to be constructed already, hence the member order. The document is also the
    // highlighter's QObject parent; as the later member, the highlighter is destroyed first and
    // detaches itself, so the document doesn't delete it again.
    MarkdownHighlighter highlighter{edit.document()};
    explicit HighlightedEdit(const QString &note)
    {
        edit.resize(windowSize);
        edit.setPlainText(note);
        edit.show();
    }
};

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Times construction, the first paint and the work queued by them. Clearing the caches comes
// before the clock starts, and the editor's destruction comes after the result is taken, so
// neither is counted.
double openEditor(const QString &note, bool cold)
{
    if (cold)
        md::MarkdownTokenizer::clearCaches();
    const auto start = std::chrono::steady_clock::now();
    Editor editor(note);
    editor.paint();
    QApplication::processEvents();
    return msSince(start);
}

// Follows the same steps as openEditor() at the same window size, but without a highlighter: the
// baseline is plain text only.
double openPlainTextEdit(const QString &note)
{
    const auto start = std::chrono::steady_clock::now();
    QPlainTextEdit edit;
    edit.resize(windowSize);
    edit.setPlainText(note);
    edit.show();
    benchmark::DoNotOptimize(edit.grab());
    QApplication::processEvents();
    return msSince(start);
}

// Built on the first call and kept, so every measurement opens the same text. Callers pass it as
// an argument, so even that first build ends before the callee starts its clock.
const QString &note()
{
    static const QString text = megabyteNote();
    return text;
}

void BM_EditorOpenCold(benchmark::State &state)
{
    // Manual time is in seconds while openEditor() answers milliseconds: 250 ms is reported as
    // 0.25.
    for (auto _ : state)
        state.SetIterationTime(openEditor(note(), true) / 1000);
}
BENCHMARK(BM_EditorOpenCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_EditorOpenWarm(benchmark::State &state)
{
    // An untimed opening fills the caches, so the first timed one is warm whichever benchmarks ran
    // before.
    openEditor(note(), false);
    for (auto _ : state)
        state.SetIterationTime(openEditor(note(), false) / 1000);
}
BENCHMARK(BM_EditorOpenWarm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_PlainTextEditOpen(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(openPlainTextEdit(note()) / 1000);
}
BENCHMARK(BM_PlainTextEditOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_EditorTyping(benchmark::State &state)
{
    Editor editor(note());
    md::NativeTextView &view = editor.view();
    view.setSelectedRange(platform::Range(view.string().size() / 2, 0));
    // Brings the caret's lines into view, so that each paint includes the text being edited. The
    // paint after it keeps the first full screen out of the first keystroke's time.
    view.scrollRangeToVisible(view.selectedRange());
    editor.paint();
    for (auto _ : state) {
        typeA(&view);
        editor.paint();
        // Runs the work a keystroke leaves queued within the same iteration, so that it is charged
        // to that key and doesn't pile up.
        QApplication::processEvents();
    }
}
// The fixed count makes one run of 1,000 keys into one editor, the text growing by a character
// each time.
BENCHMARK(BM_EditorTyping)->Unit(benchmark::kMicrosecond)->Iterations(keystrokes);

void BM_HighlightedPlainTextEditTyping(benchmark::State &state)
{
    HighlightedEdit peer(note());
    QTextCursor cursor = peer.edit.textCursor();
    // Same place as in the editor's benchmark, the middle of the text, so most of the document
    // lies on both sides of the edit.
    cursor.setPosition(peer.edit.document()->characterCount() / 2);
    peer.edit.setTextCursor(cursor);
    peer.edit.ensureCursorVisible();
    benchmark::DoNotOptimize(peer.edit.grab());
    for (auto _ : state) {
        typeA(&peer.edit);
        benchmark::DoNotOptimize(peer.edit.grab());
        QApplication::processEvents();
    }
}
BENCHMARK(BM_HighlightedPlainTextEditTyping)->Unit(benchmark::kMicrosecond)->Iterations(keystrokes);

// One caret move onto a bold span (its markers shown) and back off it (hidden), with the paint
// and the deferred work that follow each.
void BM_EditorCaretRevealsMarkers(benchmark::State &state)
{
    Editor editor(note());
    md::NativeTextView &view = editor.view();
    // Searching from the middle finds the next numbered bold span; one occurs in every eight
    // blocks. The caret starts before the space that precedes it, so one step right lands at the
    // span's opening asterisks and one step left leaves it.
    const qsizetype bold = view.string().indexOf(QStringLiteral("**bold"), view.string().size() / 2);
    view.setSelectedRange(platform::Range(bold - 1, 0));
    view.scrollRangeToVisible(view.selectedRange());
    editor.paint();
    for (auto _ : state) {
        // Each move with its paint and the work it leaves for the next turn (as when typing).
        sendKey(&view, Qt::Key_Right); // onto the span: markers shown
        editor.paint();
        QApplication::processEvents();
        sendKey(&view, Qt::Key_Left); // off it: hidden again
        editor.paint();
        QApplication::processEvents();
    }
    // Each iteration makes two moves, so 500 iterations count 1,000, and the reported time per
    // iteration covers the pair.
    state.counters["moves"] = benchmark::Counter(double(state.iterations()) * 2);
}
BENCHMARK(BM_EditorCaretRevealsMarkers)->Unit(benchmark::kMicrosecond)->Iterations(500);

template <typename F>
double perKeystrokeMicroseconds(F keystroke)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < keystrokes; ++i)
        keystroke();
    // Total milliseconds to microseconds per key: 2,500 ms over 1,000 keys is 2,500 us each.
    return msSince(start) * 1000 / keystrokes;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is made, which picks its platform plugin then. A value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The ratios, measured once more side by side.
    const double cold = openEditor(note(), true);
    const double warm = openEditor(note(), false);
    const double peerOpen = openPlainTextEdit(note());
    std::printf("opening a %lld-character note to its first styled screen: editor %.1f ms cold, %.1f ms warm, "
                "QPlainTextEdit %.1f ms; ratio %.2f cold, %.2f warm\n",
                static_cast<long long>(note().size()), cold, warm, peerOpen, cold / peerOpen, warm / peerOpen);

    Editor editor(note());
    md::NativeTextView &view = editor.view();
    view.setSelectedRange(platform::Range(view.string().size() / 2, 0));
    view.scrollRangeToVisible(view.selectedRange());
    editor.paint();
    // Repeats the typing benchmarks outside the library, so the ratio is printed whichever
    // benchmarks were selected on the command line. Both loops include key handling, paint and
    // queued work; a ratio below 1 means the editor is faster.
    const double ours = perKeystrokeMicroseconds([&] {
        typeA(&view);
        editor.paint();
        QApplication::processEvents();
    });
    HighlightedEdit peer(note());
    QTextCursor cursor = peer.edit.textCursor();
    cursor.setPosition(peer.edit.document()->characterCount() / 2);
    peer.edit.setTextCursor(cursor);
    peer.edit.ensureCursorVisible();
    const double theirs = perKeystrokeMicroseconds([&] {
        typeA(&peer.edit);
        benchmark::DoNotOptimize(peer.edit.grab());
        QApplication::processEvents();
    });
    std::printf("typing %d characters into the middle: editor %.1f us/key, QPlainTextEdit with a Markdown "
                "highlighter %.1f us/key, ratio %.2f\n",
                keystrokes, ours, theirs, ours / theirs);
    return 0;
}
