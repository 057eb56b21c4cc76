// The text system against QPlainTextEdit: opening a large note and showing its first screen,
// re-laying out after a one-character edit, and scrolling through the note screen by screen.
#include "platform/foundation/TextStorage.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ParagraphStyle.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextContentStorage.h"
#include "platform/text/TextLayoutFragment.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/text/TextViewportLayoutController.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace platform;

namespace {

// The text container, the canvases and the QPlainTextEdit peers share this size, so both sides
// wrap and paint the same area. One screen of scrolling is `viewHeight`.
constexpr qreal viewWidth = 600;
constexpr qreal viewHeight = 800;

// About 1 MB in 10,000 paragraphs of prose-like lines of varying length.
const QString& document()
{
    // Built on the first call and kept for the life of the program, so later callers get the same
    // string without building it again. The seed is fixed, which makes the text equal from run to
    // run.
    static const QString text = [] {
        QString result;
        const QString words[] = {"note", "markdown", "editor", "paragraph", "layout", "the", "quick", "fox",
                                 "lazy", "dog", "and", "with", "text", "system", "widget", "project"};
        unsigned seed = 1;
        for (int p = 0; p < 10000; ++p) {
            QString line;
            // The target lies between 60 and 139 units; the first paragraph has 60 + 1 % 80 = 61.
            // Words are added until the line reaches it, so a line can pass its target by up to 9
            // units, the longest word being 9 letters plus a space.
            const int target = 60 + int(seed % 80);
            while (line.size() < target) {
                seed = seed * 1103515245u + 12345u;
                // Takes the word from the upper half of the seed, because the low bits of a
                // generator that wraps at a power of two repeat after short cycles.
                line += words[(seed >> 16) % 16];
                line += u' ';
            }
            result += line;
            result += u'\n';
        }
        return result;
    }();
    return text;
}

Attributes baseAttributes()
{
    ParagraphStyle style;
    style.minimumLineHeight = 19;
    style.paragraphSpacing = 5;
    return {{AttributeName::font, Font::systemFont(13)},
            {AttributeName::foregroundColor, Color::black()},
            {AttributeName::paragraphStyle, style}};
}

// Plays the part of a scroll view. The layout controller asks for its visible area here, so
// scrolling means moving `bounds` and then laying out the viewport again.
struct Viewport : TextViewportLayoutControllerDelegate {
    QRectF bounds{0, 0, viewWidth, viewHeight};
    QRectF viewportBounds(TextViewportLayoutController&) override { return bounds; }
};

// One editor's text stack over the document.
struct Stack {
    std::shared_ptr<TextStorage> storage;
    TextContentStorage content;
    TextLayoutManager manager;
    Viewport viewport;

    Stack() : storage(std::make_shared<TextStorage>(document(), baseAttributes()))
    {
        content.setTextStorage(storage);
        content.addTextLayoutManager(&manager);
        // The container is unbounded in height, so the text wraps at the view's width and no
        // paragraph is cut off at the bottom of a screen.
        manager.setTextContainer(std::make_shared<TextContainer>(QSizeF(viewWidth, TextContainer::unbounded)));
        manager.textViewportLayoutController()->setDelegate(&viewport);
    }
    // `viewport` is declared last and therefore destroyed first. Clearing the delegate here keeps
    // the manager's controller from holding a pointer to it while the manager itself is torn down.
    ~Stack() { manager.textViewportLayoutController()->setDelegate(nullptr); }

    void showViewport(QImage& canvas)
    {
        auto* controller = manager.textViewportLayoutController();
        // Layout has to come first, since the fragments painted below are the ones the controller
        // holds for the current `bounds`.
        controller->layoutViewport();
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        GraphicsContext context(&painter);
        for (const auto& fragment : controller->viewportFragments()) {
            const QRectF frame = fragment->layoutFragmentFrame();
            // Fragment frames are in document coordinates and the canvas shows one screen, so the
            // screen's top is subtracted: a fragment at y = 1630 with the viewport at 1600 is
            // drawn at 30.
            fragment->draw(QPointF(frame.x(), frame.y() - viewport.bounds.y()), context);
        }
    }
};

// Heap bytes in use, in MB (glibc), to show what a full layout keeps.
double heapMegabytes()
{
    // `uordblks` counts bytes handed out from malloc's arenas. Large blocks that glibc maps on
    // their own are counted in another field and do not show here.
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// Filled by `timed` and read by `printRatio` once the benchmarks are done. The keys are the names
// passed to `timed`, so they must match those in `main` letter for letter.
std::map<std::string, double>& results()
{
    static std::map<std::string, double> r;
    return r;
}

// Runs `body` per iteration, timing it, and keeps the mean in seconds under `name`.
template <typename Body>
void timed(benchmark::State& state, const char* name, Body&& body)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body(state);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The library may call a benchmark several times while it settles on an iteration count. Each
    // call overwrites the entry, so the mean of the last one stays. Without iterations nothing is
    // stored, which also avoids a division by zero.
    if (state.iterations() > 0)
        results()[name] = total / double(state.iterations());
}

void BM_OpenAndShowFirstScreen_Velun(benchmark::State& state)
{
    QImage canvas(int(viewWidth), int(viewHeight), QImage::Format_ARGB32_Premultiplied);
    timed(state, "open.velun", [&](benchmark::State&) {
        // The stack is built and destroyed inside the body, so each iteration opens the note anew,
        // while the canvas outside is reused.
        Stack stack;
        stack.showViewport(canvas);
        benchmark::DoNotOptimize(canvas.bits());
    });
}
BENCHMARK(BM_OpenAndShowFirstScreen_Velun)->Unit(benchmark::kMillisecond);

void BM_OpenAndShowFirstScreen_QPlainTextEdit(benchmark::State& state)
{
    QImage canvas(int(viewWidth), int(viewHeight), QImage::Format_ARGB32_Premultiplied);
    QFont font = Font::systemFont(13).qfont();
    timed(state, "open.qplaintextedit", [&](benchmark::State&) {
        QPlainTextEdit edit;
        edit.setFont(font);
        edit.resize(int(viewWidth), int(viewHeight));
        edit.setPlainText(document());
        // `render` paints the widget into the image without it being shown on screen, which
        // matches the painting into a canvas on the other side.
        edit.render(&canvas);
        benchmark::DoNotOptimize(canvas.bits());
    });
}
BENCHMARK(BM_OpenAndShowFirstScreen_QPlainTextEdit)->Unit(benchmark::kMillisecond);

void BM_FullLayout(benchmark::State& state)
{
    timed(state, "layout.full", [&](benchmark::State& s) {
        s.PauseTiming();
        auto stack = std::make_unique<Stack>();
        // Read once the stack exists, so the storage and its text are already in the figure and
        // `layoutMB` shows what the layout adds. The second reading has to come before the stack
        // is released.
        const double before = heapMegabytes();
        s.ResumeTiming();
        stack->manager.ensureLayoutForRange(stack->manager.documentRange());
        s.PauseTiming();
        s.counters["layoutMB"] = heapMegabytes() - before;
        stack.reset();
        s.ResumeTiming();
    });
}
BENCHMARK(BM_FullLayout)->Unit(benchmark::kMillisecond);

void BM_RelayoutAfterOneCharacterEdit(benchmark::State& state)
{
    Stack stack;
    // Everything is laid out before the loop, so an iteration has only the effects of its own edit
    // to bring up to date.
    stack.manager.ensureLayoutForRange(stack.manager.documentRange());
    const qsizetype middle = document().size() / 2;
    bool insert = true;
    timed(state, "layout.edit", [&](benchmark::State&) {
        // Inserting and removing take turns, so the document is never more than one character
        // longer than at the start, and `middle` stays valid however many iterations run.
        if (insert)
            stack.storage->replaceCharacters(Range(middle, 0), "x");
        else
            stack.storage->replaceCharacters(Range(middle, 1), QString());
        insert = !insert;
        // Asks for the whole document rather than the edited paragraph, so whatever the edit made
        // invalid is laid out within the measured step.
        stack.manager.ensureLayoutForRange(stack.manager.documentRange());
    });
}
BENCHMARK(BM_RelayoutAfterOneCharacterEdit)->Unit(benchmark::kMicrosecond);

void BM_ScrollTopToBottom(benchmark::State& state)
{
    QImage canvas(int(viewWidth), int(viewHeight), QImage::Format_ARGB32_Premultiplied);
    timed(state, "scroll.velun", [&](benchmark::State& s) {
        s.PauseTiming();
        auto stack = std::make_unique<Stack>();
        s.ResumeTiming();
        int screens = 0;
        // The height is read again at each step because it can change as paragraphs get their real
        // heights. A bound taken once before the loop could end the scroll too early or too late.
        for (qreal y = 0; y < stack->manager.usageBoundsForTextContainer().height(); y += viewHeight) {
            stack->viewport.bounds.moveTop(y);
            stack->showViewport(canvas);
            ++screens;
        }
        s.counters["screens"] = screens;
        s.PauseTiming();
        stack.reset();
        s.ResumeTiming();
    });
}
BENCHMARK(BM_ScrollTopToBottom)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScrollTopToBottom_QPlainTextEdit(benchmark::State& state)
{
    QImage canvas(int(viewWidth), int(viewHeight), QImage::Format_ARGB32_Premultiplied);
    QFont font = Font::systemFont(13).qfont();
    timed(state, "scroll.qplaintextedit", [&](benchmark::State& s) {
        s.PauseTiming();
        auto edit = std::make_unique<QPlainTextEdit>();
        edit->setFont(font);
        edit->resize(int(viewWidth), int(viewHeight));
        edit->setPlainText(document());
        edit->render(&canvas);
        s.ResumeTiming();
        auto* bar = edit->verticalScrollBar();
        // The scroll bar of a QPlainTextEdit counts lines and not pixels, so one page step is
        // about a screen of lines. The lower limit of 1 keeps the loop moving should the page step
        // be 0.
        for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->pageStep())) {
            bar->setValue(value);
            edit->render(&canvas);
        }
        s.PauseTiming();
        edit.reset();
        s.ResumeTiming();
    });
}
BENCHMARK(BM_ScrollTopToBottom_QPlainTextEdit)->Unit(benchmark::kMillisecond)->Iterations(3);

// A restyle near the end of the note (the colour of the last paragraphs toggled), then the layout
// and paint of the screen that shows it; the peer is the same at the first screen. Cold: a fresh
// stack opened at that screen; warm: the screen already laid out, one restyle per iteration.
void showScreenAt(Stack& stack, QImage& canvas, bool last)
{
    // For the last screen the top is the text height less one screen, so 5000 gives 4200; a text
    // shorter than a screen stays at 0. The height is read before this screen is laid out, so a
    // second call can land on a slightly different place.
    const qreal height = stack.manager.usageBoundsForTextContainer().height();
    stack.viewport.bounds.moveTop(last ? std::max<qreal>(height - viewHeight, 0) : 0);
    stack.showViewport(canvas);
}

Range restyledRange(bool last)
{
    // Relies on the document having at least 400 units. Recolouring does not change the length, so
    // a caller can work out the range once and use it in each iteration.
    const qsizetype length = document().size();
    return last ? Range(length - 400, 400) : Range(0, 400);
}

void restyleAndShow(benchmark::State& state, const char* name, bool last)
{
    QImage canvas(int(viewWidth), int(viewHeight), QImage::Format_ARGB32_Premultiplied);
    Stack stack;
    showScreenAt(stack, canvas, last);
    showScreenAt(stack, canvas, last); // settle the end once its paragraphs have real heights
    const Range range = restyledRange(last);
    // The colour alternates, starting with red on the black base, so each iteration makes a real
    // change to the attribute instead of setting the value already there.
    bool red = true;
    // Taken after the two settling calls, so their layouts are left out of the count. 3000 further
    // layouts in 1000 iterations would be reported as 3.
    const qint64 before = stack.manager.paragraphLayoutCount();
    timed(state, name, [&](benchmark::State&) {
        stack.storage->addAttribute(AttributeName::foregroundColor, red ? Color::srgb(1, 0, 0) : Color::black(), range);
        red = !red;
        showScreenAt(stack, canvas, last);
        benchmark::DoNotOptimize(canvas.bits());
    });
    state.counters["layoutsPerIteration"] =
        double(stack.manager.paragraphLayoutCount() - before) / double(std::max<qint64>(state.iterations(), 1));
}
void BM_RestyleAndShowLastScreen(benchmark::State& state) { restyleAndShow(state, "restyle.last", true); }
void BM_RestyleAndShowFirstScreen(benchmark::State& state) { restyleAndShow(state, "restyle.first", false); }
BENCHMARK(BM_RestyleAndShowLastScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RestyleAndShowFirstScreen)->Unit(benchmark::kMicrosecond);

void openAtScreen(benchmark::State& state, const char* name, bool last)
{
    QImage canvas(int(viewWidth), int(viewHeight), QImage::Format_ARGB32_Premultiplied);
    timed(state, name, [&](benchmark::State&) {
        // A new stack in each iteration keeps this cold. Unlike the warm case, the screen is shown
        // only once, at the height the manager reports for a stack just built.
        Stack stack;
        showScreenAt(stack, canvas, last);
        benchmark::DoNotOptimize(canvas.bits());
    });
}
void BM_OpenAtLastScreen(benchmark::State& state) { openAtScreen(state, "openat.last", true); }
void BM_OpenAtFirstScreen(benchmark::State& state) { openAtScreen(state, "openat.first", false); }
BENCHMARK(BM_OpenAtLastScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAtFirstScreen)->Unit(benchmark::kMillisecond);

// After a restyle near the end: laying out down to the bottom of the last screen by a walk that
// starts at the document's first fragment (ensuring layout as it goes, as a walk from the start
// must) against one that starts at the fragment at the screen's top. Warm: all else laid out.
void ensureBand(benchmark::State& state, const char* name, bool fromStart)
{
    Stack stack;
    // Lays out the whole document first, so that in the loop only the restyled end can need new
    // layout and the two variants differ in how far they walk.
    stack.manager.ensureLayoutForRange(stack.manager.documentRange());
    const Range range = restyledRange(true);
    bool red = true;
    timed(state, name, [&](benchmark::State&) {
        stack.storage->addAttribute(AttributeName::foregroundColor, red ? Color::srgb(1, 0, 0) : Color::black(), range);
        red = !red;
        // Read after the restyle, so the band follows the bottom of the text as the manager sees
        // it at that moment.
        const qreal height = stack.manager.usageBoundsForTextContainer().height();
        const QRectF band(0, height - viewHeight, viewWidth, viewHeight);
        // Left empty, the walk begins at the document's first fragment. That is the `fromStart`
        // case, and also what happens if no fragment is found at the top of the band.
        std::optional<TextLocation> from;
        if (!fromStart) {
            if (TextLayoutFragment* top = stack.manager.textLayoutFragmentForPosition(band.topLeft()))
                from = top->rangeInElement().location();
        }
        stack.manager.enumerateTextLayoutFragments(from, TextLayoutFragmentEnumerationOptions::ensuresLayout,
                                                   [&](TextLayoutFragment& fragment) {
                                                       const QRectF frame = fragment.layoutFragmentFrame();
                                                       // True carries the walk on. It passes fragments
                                                       // above the band and those touching it, and stops at
                                                       // the first one that begins below: for a band from
                                                       // 4200 to 5000, a fragment at 4990 continues and one
                                                       // at 5010 ends it.
                                                       return frame.bottom() < band.top() || frame.top() <= band.bottom();
                                                   });
    });
}
void BM_EnsureLastScreenWalkingFromTheStart(benchmark::State& state) { ensureBand(state, "band.start", true); }
void BM_EnsureLastScreenWalkingFromTheViewport(benchmark::State& state) { ensureBand(state, "band.viewport", false); }
BENCHMARK(BM_EnsureLastScreenWalkingFromTheStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnsureLastScreenWalkingFromTheViewport)->Unit(benchmark::kMicrosecond);

void printRatio(const char* what, const char* ours, const char* theirs, const char* aim)
{
    const auto& r = results();
    // A benchmark left out by a command-line filter has no entry, so its ratio is skipped. The
    // last test guards the division.
    if (!r.count(ours) || !r.count(theirs) || r.at(theirs) <= 0)
        return;
    // A value below 1 means that the first name took less time. `aim` is only printed beside the
    // ratio; nothing is checked against it.
    std::printf("%-52s %8.3f  (%s)\n", what, r.at(ours) / r.at(theirs), aim);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to precede the QApplication, which chooses its platform plugin when constructed. A value
    // already set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nratios\n");
    printRatio("open 1 MB and show first screen / QPlainTextEdit", "open.velun", "open.qplaintextedit", "aim <= 1.5");
    printRatio("re-layout after one-char edit / full layout", "layout.edit", "layout.full", "aim < 0.01");
    printRatio("scroll top to bottom / QPlainTextEdit", "scroll.velun", "scroll.qplaintextedit", "for reference");
    printRatio("restyle + show the last screen / the first screen (warm)", "restyle.last", "restyle.first", "aim ~1");
    printRatio("open 1 MB at the last screen / at the first screen (cold)", "openat.last", "openat.first", "aim ~1");
    printRatio("ensure the last screen: walk from viewport / from start", "band.viewport", "band.start", "aim << 1");
    return 0;
}
