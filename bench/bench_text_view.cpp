// Typing into the middle of a 1 MB plain document: time per keystroke through the whole
// protocol (key event, should-change, storage edit, layout of the touched paragraph, paint of
// the visible part), against a QPlainTextEdit doing the same in the same run. And opening a
// 1 MB note of 10,000 paragraphs in a text view inside a scroll view up to its first screen
// shown, against a QPlainTextEdit opening the same note.
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/graphics/Font.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QKeyEvent>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

// Shared by the typing benchmarks and the side-by-side measurement, so both editors receive the
// same number of letters.
constexpr int keystrokes = 1000;

// One key press and release, delivered as the window system would.
void typeA(QWidget* target)
{
    // `sendEvent` delivers directly to `target` and returns once it has been handled. The events
    // can therefore live on the stack, and the work of the key falls inside the caller's timing.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &release);
}

QString megabyteDocument()
{
    QString text;
    // 1 << 20 is 1,048,576 UTF-16 units, not bytes. The loop stops at the first paragraph that
    // reaches this size, so the text can be longer by less than one paragraph.
    text.reserve(1 << 20);
    int i = 0;
    while (text.size() < (1 << 20))
        text += QStringLiteral("Paragraph %1 of plain text that wraps now and then in a wide window.\n").arg(i++);
    return text;
}

struct TextViewSetup {
    platform::ScrollView scroll{QRectF(0, 0, 800, 600)};
    platform::TextView* view = new platform::TextView(QRectF(0, 0, 800, 600));
    TextViewSetup()
    {
        scroll.setDocumentView(view);
        view->setFont(platform::Font::systemFont(13));
        view->setString(megabyteDocument());
        scroll.show();
        view->setFocus();
        const qsizetype middle = view->string().size() / 2;
        // The caret goes to the middle and is scrolled into view, so the area painted after a key
        // is the one being edited.
        view->setSelectedRange(platform::Range(middle, 0));
        view->scrollRangeToVisible(platform::Range(middle, 0));
        // Paints once during setup, so the cost of the first picture is not charged to the first
        // keystroke.
        scroll.grab();
    }
    void keystroke()
    {
        typeA(view);
        // Handling a key would normally leave the repaint for later. `grab` paints the widget at
        // once, which puts the painting into the cost of this keystroke.
        benchmark::DoNotOptimize(scroll.grab());
    }
};

struct PlainTextEditSetup {
    QPlainTextEdit edit;
    PlainTextEditSetup()
    {
        edit.resize(800, 600);
        edit.setPlainText(megabyteDocument());
        edit.show();
        edit.setFocus();
        // `textCursor` returns a copy, so the new position takes effect only when it is handed
        // back with `setTextCursor`.
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(edit.document()->characterCount() / 2);
        edit.setTextCursor(cursor);
        edit.ensureCursorVisible();
        edit.grab();
    }
    void keystroke()
    {
        typeA(&edit);
        benchmark::DoNotOptimize(edit.grab());
    }
};

// 10,000 paragraphs of about 100 characters: 1 MB of text.
QString tenThousandParagraphNote()
{
    constexpr int paragraphs = 10000;
    // 1,048,576 / 10,000 gives 104 units per paragraph, newline included. The text is padded past
    // 103, cut to exactly 103 and ended with a newline, so the note has 1,040,000 units and fits
    // the space reserved.
    const int length = (1 << 20) / paragraphs;
    QString text;
    text.reserve(1 << 20);
    for (int i = 0; i < paragraphs; ++i) {
        QString paragraph = QStringLiteral("Paragraph %1 of a long note, plain words that fill a line or so. ").arg(i);
        while (paragraph.size() < length - 1)
            paragraph += QStringLiteral("more ");
        paragraph.truncate(length - 1);
        text += paragraph;
        text += '\n';
    }
    return text;
}

// From nothing to the first screen of `note` painted, in milliseconds.
double millisecondsToOpenInTextView(const QString& note)
{
    const auto start = std::chrono::steady_clock::now();
    {
        platform::ScrollView scroll{QRectF(0, 0, 800, 600)};
        auto* view = new platform::TextView(QRectF(0, 0, 800, 600));
        view->setAutoresizingMask(platform::AutoresizingMask::widthSizable);
        scroll.setDocumentView(view);
        scroll.setHasVerticalScroller(true);
        view->setFont(platform::Font::systemFont(13));
        view->setString(note);
        scroll.show();
        benchmark::DoNotOptimize(scroll.grab());
        // Handles the events that showing the widget has queued, so that this work counts towards
        // opening.
        QApplication::processEvents();
        // The end is taken while the widgets still exist, so tearing them down is not part of the
        // result.
        const auto end = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::milli>(end - start).count();
    }
}

double millisecondsToOpenInPlainTextEdit(const QString& note)
{
    const auto start = std::chrono::steady_clock::now();
    QPlainTextEdit edit;
    edit.resize(800, 600);
    edit.setPlainText(note);
    edit.show();
    benchmark::DoNotOptimize(edit.grab());
    QApplication::processEvents();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// `open` takes the note and returns milliseconds, while SetIterationTime wants seconds. The note
// is built once before the loop and is not part of any reported time.
template <typename Open>
void openingBenchmark(benchmark::State& state, Open open)
{
    const QString note = tenThousandParagraphNote();
    for (auto _ : state)
        state.SetIterationTime(open(note) / 1000);
}

void BM_TextViewOpenLargeNote(benchmark::State& state)
{
    openingBenchmark(state, millisecondsToOpenInTextView);
}
BENCHMARK(BM_TextViewOpenLargeNote)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_PlainTextEditOpenLargeNote(benchmark::State& state)
{
    openingBenchmark(state, millisecondsToOpenInPlainTextEdit);
}
BENCHMARK(BM_PlainTextEditOpenLargeNote)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Works with any setup that has a `keystroke` method. The clock runs across the whole batch and
// the sum is divided by its size, so the result is a mean: 500,000 us for 1000 keys gives 500.
template <typename Setup>
double microsecondsPerKeystroke(Setup& setup)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < keystrokes; ++i)
        setup.keystroke();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(end - start).count() / keystrokes;
}

void BM_TextViewTyping(benchmark::State& state)
{
    // One setup serves the whole loop, so opening the document is not timed and the text grows by
    // one letter per iteration. The fixed iteration count makes that growth equal for both
    // editors.
    TextViewSetup setup;
    for (auto _ : state)
        setup.keystroke();
}
BENCHMARK(BM_TextViewTyping)->Unit(benchmark::kMicrosecond)->Iterations(keystrokes);

void BM_PlainTextEditTyping(benchmark::State& state)
{
    PlainTextEditSetup setup;
    for (auto _ : state)
        setup.keystroke();
}
BENCHMARK(BM_PlainTextEditTyping)->Unit(benchmark::kMicrosecond)->Iterations(keystrokes);

} // namespace

int main(int argc, char** argv)
{
    // Set before the QApplication is constructed, since that is when Qt reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The ratio, measured once more side by side.
    TextViewSetup ours;
    // Both editors exist before either is timed. The keys are sent straight to the widget, so it
    // does not matter which of the two holds the focus.
    PlainTextEditSetup peer;
    const double oursUs = microsecondsPerKeystroke(ours);
    const double peerUs = microsecondsPerKeystroke(peer);
    std::printf("typing %d characters into the middle of a 1 MB document: TextView %.1f us/key, "
                "QPlainTextEdit %.1f us/key, ratio %.2f\n",
                keystrokes, oursUs, peerUs, oursUs / peerUs);

    constexpr int openings = 5;
    const QString note = tenThousandParagraphNote();
    double oursMs = 0, peerMs = 0;
    // The two sides take turns, so a slow drift of the machine touches both alike. Each result
    // adds a fifth of itself, which leaves the means in the two sums.
    for (int i = 0; i < openings; ++i) {
        oursMs += millisecondsToOpenInTextView(note) / openings;
        peerMs += millisecondsToOpenInPlainTextEdit(note) / openings;
    }
    std::printf("opening a 1 MB note of 10,000 paragraphs up to its first screen: TextView %.1f ms, "
                "QPlainTextEdit %.1f ms, ratio %.2f\n",
                oursMs, peerMs, oursMs / peerMs);
    benchmark::Shutdown();
    return 0;
}
