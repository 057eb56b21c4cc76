// Whatever the editor restyles on a keystroke or a caret move, the text storage ends up with the
// same attributes as one styling of the whole text for the same caret and active tokens. Random
// documents go through a real hosted editor, driven with key events, caret moves and clicks.

#include "EditorHostSupport.h"
#include "FakeMediaServices.h"
#include "ParseTestSupport.h"
#include "RandomDocuments.h"
#include "WholeStylingSupport.h"

#include "MarkdownEngine/MarkdownTokenizer.h"
#include "platform/foundation/StringRules.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Pasteboard.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <utility>
#include <sstream>

using editorhost::Host;
using editorhost::nextTurns;
using md::testing::printable;
using platform::Range;

namespace {

enum class Action {
    type,        ///< `text` typed key by key ("\n" as the Return key) at the caret
    backspace,   ///< `count` presses of Backspace
    deleteRange, ///< (location, length) selected, then Backspace
    paste,       ///< `text` pasted with the paste key at the caret
    undo,        ///< the undo key
    arrows,      ///< `count` presses of the arrow `key`
    select,      ///< (location, length) selected with no event, as the host or a command does
    click,       ///< a click at `location`: mouse down and up select it
};

struct Step {
    Action action = Action::type;
    qsizetype location = 0;
    qsizetype length = 0;
    QString text;
    int key = 0;
    int count = 1;
};

std::string describe(const Step &step)
{
    std::ostringstream out;
    switch (step.action) {
    case Action::type: out << "type " << printable(step.text); break;
    case Action::backspace: out << "backspace x" << step.count; break;
    case Action::deleteRange: out << "delete (" << step.location << ", " << step.length << ")"; break;
    case Action::paste: out << "paste " << printable(step.text); break;
    case Action::undo: out << "undo"; break;
    case Action::arrows: {
        const char *name = step.key == Qt::Key_Left ? "left" : step.key == Qt::Key_Right ? "right"
                         : step.key == Qt::Key_Up   ? "up"
                                                    : "down";
        out << name << " x" << step.count;
        break;
    }
    case Action::select: out << "select (" << step.location << ", " << step.length << ")"; break;
    case Action::click: out << "click " << step.location; break;
    }
    return out.str();
}

const char16_t *const typedSnippets[] = {u"x", u"ab", u"#", u"## ", u"*", u"**", u"`", u"```", u"$", u"$$",
                                         u"[[", u"]]", u"|", u"- ", u"> ", u"1. ", u"\n", u"\n\n", u" ", u"_",
                                         u"[x](y)", u"\\", u"~~", u"  "};

const char16_t *const pastedSnippets[] = {u"pasted", u"two\nlines", u"**b**", u"`c`", u"# H\n", u"$$\nE\n$$",
                                          u"| a | b |\n|---|---|", u"[[Link|ID-3]]", u"- one\n- two", u"  ## x"};

// A place at or next to a marker of some token, or the token's edges.
qsizetype nearMarker(const QString &text, std::mt19937 &rng)
{
    const std::vector<md::MarkdownToken> tokens = md::MarkdownTokenizer::tokens(text);
    if (tokens.empty())
        return qsizetype(rng() % (text.size() + 1));
    const md::MarkdownToken &token = tokens[rng() % tokens.size()];
    std::vector<qsizetype> places{token.range.location, token.range.end()};
    for (const Range &marker : token.markerRanges)
        places.insert(places.end(), {marker.location, marker.end()});
    const qsizetype place = places[rng() % places.size()] + qsizetype(rng() % 3) - 1;
    return std::clamp<qsizetype>(place, 0, text.size());
}

Step randomStep(const QString &text, std::mt19937 &rng)
{
    const qsizetype length = text.size();
    const auto anywhere = [&] { return qsizetype(rng() % (length + 1)); };
    Step step;
    switch (rng() % 12) {
    case 0:
    case 1:
        step.action = Action::type;
        step.text = QString::fromUtf16(typedSnippets[rng() % std::size(typedSnippets)]);
        break;
    case 2: step.action = Action::backspace, step.count = 1 + int(rng() % 2); break;
    case 3:
        step.action = Action::deleteRange;
        step.location = anywhere();
        step.length = std::min<qsizetype>(1 + qsizetype(rng() % 6), length - step.location);
        break;
    case 4:
        step.action = Action::paste;
        step.text = QString::fromUtf16(pastedSnippets[rng() % std::size(pastedSnippets)]);
        break;
    case 5: step.action = Action::undo; break;
    case 6:
    case 7: {
        static const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
        step.action = Action::arrows;
        step.key = keys[rng() % 4];
        step.count = 1 + int(rng() % 4);
        break;
    }
    case 8: step.action = Action::select, step.location = anywhere(); break;
    case 9: step.action = Action::select, step.location = nearMarker(text, rng); break;
    case 10:
        step.action = Action::select;
        step.location = anywhere();
        step.length = std::min<qsizetype>(qsizetype(rng() % 12), length - step.location);
        break;
    default:
        step.action = Action::click;
        step.location = rng() % 2 ? nearMarker(text, rng) : anywhere();
        break;
    }
    return step;
}

// Plays one step through the hosted editor; locations recorded for a longer text are clipped.
void play(Host &host, const Step &step)
{
    md::NativeTextView &view = host.view();
    const qsizetype length = view.string().size();
    const qsizetype location = std::min(step.location, length);
    const qsizetype span = std::min(step.length, length - location);
    switch (step.action) {
    case Action::type:
        for (const QChar c : step.text) {
            if (c == u'\n')
                QTest::keyClick(&view, Qt::Key_Return);
            else
                QTest::keyClicks(&view, QString(c));
        }
        break;
    case Action::backspace:
        for (int i = 0; i < step.count; ++i)
            QTest::keyClick(&view, Qt::Key_Backspace);
        break;
    case Action::deleteRange:
        host.select(location, span);
        QTest::keyClick(&view, Qt::Key_Backspace);
        break;
    case Action::paste:
        platform::Pasteboard::general().clearContents();
        platform::Pasteboard::general().setString(step.text);
        QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
        break;
    case Action::undo: QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier); break;
    case Action::arrows:
        for (int i = 0; i < step.count; ++i)
            QTest::keyClick(&view, Qt::Key(step.key));
        break;
    case Action::select: host.select(location, span); break;
    case Action::click:
        for (const platform::EventType type : {platform::EventType::leftMouseDown, platform::EventType::leftMouseUp}) {
            const platform::Application::CurrentEventScope scope(platform::Event::make(type));
            host.select(location);
        }
        break;
    }
}

// The active tokens for the selection, as the pipelines find them: only the image embed at the
// caret stays active.
std::set<qsizetype> expectedActive(const QString &text, Range selection)
{
    const std::vector<md::MarkdownToken> tokens = md::MarkdownTokenizer::tokens(text);
    std::set<qsizetype> active = md::MarkdownTokenizer::activeTokenIndices(selection, tokens, text, false);
    std::vector<md::MarkdownToken> embeds;
    for (qsizetype i = 0; i < qsizetype(tokens.size()); ++i) {
        if (tokens[size_t(i)].kind == md::MarkdownTokenKind::imageEmbed) {
            active.erase(i);
            embeds.push_back(tokens[size_t(i)]);
        }
    }
    if (const auto atCaret = md::NativeTextViewCoordinator::inlineTokenAtCaret(selection.location, tokens, embeds, text))
        active.insert(atCaret->second);
    return active;
}

struct Outcome {
    size_t failedStep = 0;
    std::string message;
};

// Plays `steps` (extended with `extra` random ones when `rng` is given) on `document` and checks
// the storage after each; the first difference ends the run.
std::optional<Outcome> run(const QString &document, std::vector<Step> &steps, std::mt19937 *rng = nullptr,
                           int extra = 0)
{
    media_test::FakeMedia media;
    media.images->images.insert(QStringLiteral("pic"), media_test::solidImage(60, 30));
    media.images->images.insert(QStringLiteral("p.png"), media_test::solidImage(50, 20));
    Host host(document, media.configuration);
    whole_styling::WholeStyling whole(host.view());
    const auto check = [&](size_t index) -> std::optional<Outcome> {
        if (const auto difference = whole.differenceFrom(host.coordinator(), host.view()))
            return Outcome{index, *difference};
        return std::nullopt;
    };
    if (auto failed = check(0))
        return failed;
    for (size_t i = 0; rng ? i < size_t(extra) : i < steps.size(); ++i) {
        if (rng)
            steps.push_back(randomStep(host.view().string(), *rng));
        const Step &step = steps[i];
        const Range before = host.view().selectedRange();
        const QString textBefore = host.view().string();
        play(host, step);
        nextTurns(2);
        // Keys always run the pipelines; a selection made otherwise that lands on a link leaves
        // the active tokens and the caret as they were.
        const bool byKeys = step.action != Action::select && step.action != Action::click;
        const bool edited = host.view().string() != textBefore;
        if (byKeys && (edited || host.view().selectedRange() != before)) {
            // A text change finds the active tokens for the caret alone.
            const Range selection = host.view().selectedRange();
            const std::set<qsizetype> active
                = expectedActive(host.view().string(), edited ? Range(selection.location, 0) : selection);
            if (host.coordinator().activeTokenIndices != active || host.coordinator().previousCaretLocation
                != std::min(selection.location, host.view().string().size()))
                return Outcome{i + 1, "the active tokens " + ::testing::PrintToString(host.coordinator().activeTokenIndices)
                                          + " or the caret the pipeline ran for are not the selection's "
                                          + ::testing::PrintToString(active)};
        }
        if (auto failed = check(i + 1))
            return failed;
    }
    return std::nullopt;
}

std::string history(const QString &document, const std::vector<Step> &steps, size_t upTo)
{
    std::ostringstream out;
    out << "document " << printable(document);
    for (size_t i = 0; i < upTo && i < steps.size(); ++i)
        out << "\n  " << (i + 1) << ". " << describe(steps[i]);
    return out.str();
}

// Drops steps and document lines while the run still fails somewhere.
void shrink(QString &document, std::vector<Step> &steps)
{
    for (size_t i = 0; i < steps.size();) {
        std::vector<Step> fewer = steps;
        fewer.erase(fewer.begin() + qsizetype(i));
        if (const auto failed = run(document, fewer)) {
            fewer.resize(failed->failedStep);
            steps = fewer;
        } else {
            ++i;
        }
    }
    for (bool shrunk = true; shrunk;) {
        shrunk = false;
        qsizetype at = 0;
        while (at < document.size()) {
            const Range line = platform::paragraphRange(document, Range(at, 0));
            QString shorter = document;
            shorter.remove(line.location, line.length);
            std::vector<Step> same = steps;
            if (line.length > 0 && run(shorter, same)) {
                document = shorter;
                shrunk = true;
            } else {
                at = line.end();
            }
            if (line.length == 0)
                break;
        }
    }
}

} // namespace

TEST(EditorPipelineProperty, IncrementalRestylesMatchWholeStyling)
{
    // The opener of links a click might follow must not reach the desktop.
    struct OpenerKept {
        std::function<bool(const QUrl &)> opener
            = std::exchange(platform::TextView::urlOpener(), [](const QUrl &) { return true; });
        ~OpenerKept() { platform::TextView::urlOpener() = opener; }
    } openerKept;
    for (const unsigned seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u}) {
        std::mt19937 rng(seed);
        QString document = md::testing::randomDocument(rng);
        std::vector<Step> steps;
        const auto failed = run(document, steps, &rng, 18);
        if (!failed)
            continue;
        steps.resize(failed->failedStep);
        shrink(document, steps);
        std::vector<Step> replay = steps;
        const auto shrunk = run(document, replay);
        ASSERT_TRUE(shrunk) << "seed " << seed << ": the shrunk case passes";
        ADD_FAILURE() << "seed " << seed << ": after step " << shrunk->failedStep << ", " << shrunk->message << "\n"
                      << history(document, steps, shrunk->failedStep);
    }
}
