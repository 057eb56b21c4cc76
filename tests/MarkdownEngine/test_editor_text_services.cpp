// What the editor's text view adds around the platform's text services: the placeholder label
// of an empty note, spelling marks kept off code, formulas and links, the user's spelling-menu
// choices, the appearance hook and the styling of text an input method is composing.

#include "EditorHostSupport.h"
#include "EditorViewsSupport.h"
#include "MarkdownEngine/MarkdownEditorServices.h"
#include "MarkdownEngine/PlaceholderLabelView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Color.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/ui/DesktopAppearance.h"
#include "platform/ui/Menu.h"
#include "support/DesktopPalette.h"
#include "support/WordListSpellChecker.h"

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QPaintEvent>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using editorhost::Host;
using editorhost::nextTurns;
using platform::Range;
namespace Name = platform::AttributeName;

namespace {

// Separate calls give separate but equal strings. The tests use this to compare the label's text
// with a fresh call and to hand the host an equal text that is not the same object.
platform::AttributedString placeholderText(const QString &text = QStringLiteral("Start writing"))
{
    return platform::AttributedString(text, {{Name::font, platform::Font::systemFont(14)},
                                             {Name::foregroundColor, platform::Color::secondaryLabel()}});
}

bool hasMark(platform::TextView &view, qsizetype at)
{
    // The mark is read from the layout manager's rendering attributes, not from the text storage,
    // so looking in the storage's attributes would be a different check.
    const platform::Attributes rendering = view.textLayoutManager()->renderingAttributesAt(at);
    // A missing attribute and a stored 0 both count as unmarked.
    return rendering.value(Name::spellingState).intValue().value_or(0) != 0;
}

/// Whether each occurrence of `word`, in text order, carries a spelling mark.
std::vector<bool> marksOf(platform::TextView &view, const QString &word)
{
    std::vector<bool> marks;
    const QString text = view.string();
    // Only the first character of each occurrence is tested. In "Plain teh and `teh` end" the word
    // is found at 6 and 15, so the result has two entries, plain text first. Expected vectors must
    // therefore have as many entries as the text has occurrences.
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1))
        marks.push_back(hasMark(view, at));
    return marks;
}

void installChecker(platform::TextView &view)
{
    // The one word in the checker's list is the one the tests expect to see marked. They search
    // for the same spelling, so changing it here means changing their texts too.
    view.setSpellChecker(std::make_shared<testsupport::WordListSpellChecker>(QStringList{QStringLiteral("teh")}));
}

/// Sends an input method's composing text (the cursor at its end).
void compose(platform::TextView &view, const QString &preedit)
{
    // The cursor attribute starts at the preedit's length, which puts the cursor behind the last
    // composed character, and its length of 1 keeps the cursor visible. An empty `preedit` ends
    // the composition without inserting anything, which the placeholder test uses to give one up.
    // sendEvent() delivers synchronously, so callers can look at the view right after the call.
    QInputMethodEvent event(preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(preedit.size()), 1)});
    QApplication::sendEvent(&view, &event);
}

void commit(platform::TextView &view, const QString &text)
{
    // A default event has an empty preedit, so this one event both ends a running composition and
    // inserts the final text in its place.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(&view, &event);
}

/// Counts the paints of a whole widget (the caret's blinking repaints only a sliver of what lies
/// under it).
struct WholePaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // For a paint event rect() is the bounding rectangle of the region to repaint, which
            // is compared with the widget's own rectangle. The casts are unchecked, so the filter
            // may only be installed on widgets.
            const QRect painted = static_cast<QPaintEvent *>(event)->rect();
            if (painted.contains(static_cast<QWidget *>(watched)->rect()))
                ++paints;
        }
        // Returning false lets the event go on to the widget, so counting doesn't suppress the
        // painting.
        return false;
    }
};

/// Colours code by the appearance current when it is highlighted, as a highlighter with a light
/// and a dark theme does.
class AppearanceHighlighter final : public md::SyntaxHighlighter {
public:
    static platform::Color lightCode() { return platform::Color::srgb(0.1, 0.3, 0.7); }
    static platform::Color darkCode() { return platform::Color::srgb(0.9, 0.7, 0.2); }

    explicit AppearanceHighlighter(std::optional<QString> notification) : notification_(std::move(notification)) {}

    platform::Font font(double size) override { return platform::Font::monospacedSystemFont(size); }
    platform::Color codeBlockBackgroundColor() override { return platform::Color::srgb(0.95, 0.95, 0.95); }
    std::optional<platform::AttributedString> highlight(const QString &code, const std::optional<QString> &) override
    {
        // The appearance is read on each call and nothing is cached. Code that has already been
        // coloured keeps its old colour until it is highlighted again, so a dark colour in the
        // storage proves that a restyle took place.
        const bool dark = platform::currentAppearance() == platform::Appearance::dark;
        return platform::AttributedString(code, {{Name::foregroundColor, dark ? darkCode() : lightCode()}});
    }
    std::optional<QString> appearanceChangeNotification() const override { return notification_; }

private:
    std::optional<QString> notification_;
};

using test::paletteWith;

struct DesktopPaletteScope : test::PaletteScope {
    DesktopPaletteScope()
    {
        // The light palette is set before following starts, so a test begins light whatever the
        // desktop's own setting is. The test that expects light code first must therefore create
        // this scope before its Host.
        QApplication::setPalette(paletteWith(QColor(240, 240, 240), Qt::black));
        platform::DesktopAppearance::follow();
        QApplication::processEvents();
    }
    void goDark()
    {
        QApplication::setPalette(paletteWith(QColor(24, 24, 28), QColor(230, 230, 230)));
        // The events are processed before returning, so callers check the result without waiting
        // for further turns themselves.
        QApplication::processEvents();
    }
};

std::shared_ptr<platform::MenuItem> spellingMenuItem(platform::TextView &view, const QString &title)
{
    // The tests place the caret first and then ask for a new menu, because the switches in it
    // depend on where the caret is.
    const std::shared_ptr<platform::Menu> menu = view.menuForEvent(platform::Event{});
    const auto spelling = menu ? menu->itemWithTitle(QStringLiteral("Spelling and Grammar")) : nullptr;
    // A menu, item or submenu that isn't there gives null instead of a crash, and the caller's
    // ASSERT_TRUE reports it.
    return spelling && spelling->submenu() ? spelling->submenu()->itemWithTitle(title) : nullptr;
}

} // namespace

// ---- Placeholder ------------------------------------------------------------------------------------

TEST(EditorPlaceholder, ShowsAtTheTextInsetOnlyWhileTheNoteIsEmpty)
{
    md::MarkdownEditorConfiguration configuration = md::MarkdownEditorConfiguration::defaultValue();
    configuration.textInsets = md::TextInsets{12, 8};
    Host host(QString(), configuration, QSizeF(420, 300), false, placeholderText());
    md::NativeTextView &view = host.view();
    md::PlaceholderLabelView *label = view.placeholderView.data();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->superview(), &view);
    EXPECT_EQ(label->attributedText, placeholderText());
    const QRectF frame = label->frame();
    EXPECT_NEAR(frame.x(), 12, 0.5);
    EXPECT_NEAR(frame.y(), 8, 0.5);
    // The horizontal inset comes off both sides, 2 × 12 = 24, while the vertical one comes off the
    // top alone, so the height loses just 8.
    EXPECT_NEAR(frame.width(), view.bounds().width() - 24, 0.5);
    EXPECT_NEAR(frame.height(), view.bounds().height() - 8, 0.5);
    EXPECT_FALSE(label->isHiddenView());

    struct Step {
        const char *name;
        std::function<void()> act;
        bool hidden;
    };
    // The steps share one view and each starts from what the last one left, so their order
    // matters: "a" is typed into the empty note, and the backspace empties it again for the
    // composition. Composing text hides the label although nothing has been committed yet.
    const std::vector<Step> steps = {
        {"the first typed character", [&] { QTest::keyClick(&view, 'a'); }, true},
        {"deleting it", [&] { QTest::keyClick(&view, Qt::Key_Backspace); }, false},
        {"an input method composing", [&] { compose(view, QStringLiteral("ka")); }, true},
        {"the composition given up", [&] { compose(view, QString()); }, false},
        {"a text from the host", [&] { host.text.setValue(QStringLiteral("From the host")); }, true},
        {"an empty text from the host", [&] { host.text.setValue(QString()); }, false},
    };
    for (const Step &step : steps) {
        step.act();
        // The host's text reaches the view through the event loop, so the label is checked only
        // after some turns.
        nextTurns();
        EXPECT_EQ(label->isHiddenView(), step.hidden) << step.name;
    }
    EXPECT_EQ(view.placeholderView.data(), label) << "the label is kept, only hidden";
}

TEST(EditorPlaceholder, AnUpdateRemovesReplacesOrAddsTheLabel)
{
    Host host(QString(), md::MarkdownEditorConfiguration::defaultValue(), QSizeF(420, 300), false, placeholderText());
    md::NativeTextView &view = host.view();
    // A QPointer becomes null when its object is destroyed. That lets the test separate two
    // stages: the view gives up the label during render(), while the object's destruction is
    // checked only after later turns.
    QPointer<md::PlaceholderLabelView> first = view.placeholderView;
    ASSERT_TRUE(first);

    host.placeholder = std::nullopt;
    host.host->render();
    EXPECT_FALSE(view.placeholderView);
    // Clearing the view's own pointer isn't enough; the label must also have left the subviews by
    // the time render() returns, or it would still be shown.
    EXPECT_EQ(std::count(view.subviews().begin(), view.subviews().end(), first.data()), 0);
    nextTurns();
    EXPECT_FALSE(first) << "a removed label goes";

    host.placeholder = placeholderText(QStringLiteral("Later"));
    host.host->render();
    // The first label is gone by now, so this update has to create a new one, and it must be
    // visible at once because the note is still empty.
    ASSERT_TRUE(view.placeholderView);
    EXPECT_EQ(view.placeholderView->attributedText, placeholderText(QStringLiteral("Later")));
    EXPECT_FALSE(view.placeholderView->isHiddenView());
}

TEST(EditorPlaceholder, FollowsANewTextInsetInTheSameUpdate)
{
    Host host(QString(), md::MarkdownEditorConfiguration::defaultValue(), QSizeF(420, 300), false, placeholderText());
    md::NativeTextView &view = host.view();
    ASSERT_TRUE(view.placeholderView);
    host.configuration.textInsets = md::TextInsets{20, 10};
    host.host->render();
    // No turn passes between render() and this check, so the label must be placed with the new
    // inset within the same update. Placing it before the inset is applied would leave the old
    // frame. With insets of 20 and 10 the width loses 2 × 20 = 40 and the height 10.
    const QRectF frame = view.placeholderView->frame();
    EXPECT_NEAR(frame.x(), 20, 0.5);
    EXPECT_NEAR(frame.y(), 10, 0.5);
    EXPECT_NEAR(frame.width(), view.bounds().width() - 40, 0.5);
    EXPECT_NEAR(frame.height(), view.bounds().height() - 10, 0.5);
}

TEST(EditorPlaceholder, AnEqualTextIsNotDrawnAgain)
{
    Host host(QString(), md::MarkdownEditorConfiguration::defaultValue(), QSizeF(420, 300), false, placeholderText());
    md::PlaceholderLabelView *label = host.view().placeholderView.data();
    ASSERT_TRUE(label);
    // The label's first paints happen here, before the counter is installed, so they can't be
    // mistaken for a redraw.
    nextTurns();
    // Declared after the host, the counter is destroyed before the label it watches, and Qt drops
    // the filter of a destroyed object by itself.
    WholePaintCounter counter;
    label->installEventFilter(&counter);

    host.placeholder = placeholderText(); // an equal text, not the same object
    host.host->render();
    nextTurns();
    EXPECT_EQ(counter.paints, 0);

    host.placeholder = placeholderText(QStringLiteral("Something else"));
    host.host->render();
    nextTurns();
    // A different text must repaint the label, which also proves that the counter works and that
    // the zero above means something. The number of repaints is left open, since Qt may merge or
    // repeat them.
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(label->attributedText, placeholderText(QStringLiteral("Something else")));
}

TEST(EditorPlaceholder, TheLabelDrawsItsTextFromTheTopLeftAndNothingWithoutOne)
{
    // The rows in which `label`, drawn over white, leaves dark ink.
    auto inkedRows = [](md::PlaceholderLabelView &label) {
        QImage image(label.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        // Empty render flags leave out the window background and the children, so only what the
        // label itself paints lands on the white image.
        label.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        std::vector<int> rows;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Lightness runs from 0 to 255, so faint antialiased edges above the limit don't
                // count as ink. The inner loop stops at the first dark pixel: each row is listed
                // at most once and in rising order, which makes front() the topmost inked row and
                // back() the lowest.
                if (QColor(image.pixel(x, y)).lightness() < 100) {
                    rows.push_back(y);
                    break;
                }
            }
        }
        return rows;
    };
    md::PlaceholderLabelView label(QRectF(0, 0, 240, 60));
    EXPECT_TRUE(inkedRows(label).empty()) << "no text, nothing drawn";

    const platform::Font font = platform::Font::systemFont(16);
    label.attributedText = platform::AttributedString(
        QStringLiteral("Start writing"), {{Name::font, font}, {Name::foregroundColor, platform::Color::black()}});
    const std::vector<int> rows = inkedRows(label);
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(rows.front(), font.ascender()) << "the first line hangs from the top edge";
    // Ascender minus descender is the height of one line, and 2 is slack for rounding. Ink from a
    // second line would lie below that limit.
    EXPECT_LT(rows.back(), font.ascender() - font.descender() + 2) << "one line only";
}

TEST(EditorPlaceholder, AClickOnTheLabelReachesTheTextView)
{
    Host host(QString(), md::MarkdownEditorConfiguration::defaultValue(), QSizeF(420, 300), false, placeholderText());
    md::NativeTextView &view = host.view();
    ASSERT_TRUE(view.placeholderView);
    // The press is sent to the label widget itself, at a point in the label's coordinates. The
    // text view's recorded drag start is the evidence that the press got through, and the release
    // must clear it again.
    QTest::mousePress(view.placeholderView.data(), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_TRUE(view.dragStartMouseScreenLoc) << "the text view took the press";
    QTest::mouseRelease(view.placeholderView.data(), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_FALSE(view.dragStartMouseScreenLoc);
}

// ---- Spelling marks ---------------------------------------------------------------------------------

TEST(EditorSpellingMarks, StayOffCodeFormulasAndLinks)
{
    struct Case {
        const char *name;
        QString text; // "teh" first in plain text, then inside the construct
    };
    // Each text holds "teh" exactly twice, so one expected pair serves all cases. The plain
    // occurrence is the control: without its mark, an unmarked construct could simply mean that
    // the checker never ran.
    const std::vector<Case> cases = {
        {"inline code", QStringLiteral("Plain teh and `teh` end")},
        {"a fenced code block", QStringLiteral("Plain teh\n```\nteh\n```\nend")},
        {"an inline formula", QStringLiteral("Plain teh and $teh$ end")},
        {"a display formula", QStringLiteral("Plain teh\n$$\nteh\n$$\nend")},
        {"a link's text", QStringLiteral("Plain teh and [teh](https://example.com) end")},
        {"a link's address", QStringLiteral("Plain teh and [site](https://example.com/teh) end")},
        {"a wiki link", QStringLiteral("Plain teh and [[teh]] end")},
        {"an image embed", QStringLiteral("Plain teh and ![[teh.png]] end")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Host host(c.text);
        installChecker(host.view());
        // The range is measured on the shown string, not on the case's text, because the view may
        // show less than the host stores, as it does for wiki links with ids.
        host.view().checkSpellingInRange(Range(0, host.view().string().size()));
        EXPECT_EQ(marksOf(host.view(), QStringLiteral("teh")), (std::vector<bool>{true, false}));
    }
}

TEST(EditorSpellingMarks, WithoutTheCoordinatorOnlyCodeAndFormulasAreKeptClear)
{
    struct Case {
        const char *name;
        QString text;
        std::vector<bool> marks;
    };
    // The link case is the contrast to the test above. There the coordinator keeps marks off a
    // link's text; here both occurrences are marked, while code and formulas stay clear without
    // its help.
    const std::vector<Case> cases = {
        {"inline code", QStringLiteral("Plain teh and `teh` end"), {true, false}},
        {"an inline formula", QStringLiteral("Plain teh and $teh$ end"), {true, false}},
        {"a display formula", QStringLiteral("Plain teh\n$$\nteh\n$$"), {true, false}},
        {"a link is not looked at", QStringLiteral("Plain teh and [teh](https://example.com)"), {true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editortest::EditorViews views(c.text);
        // The case is only meaningful without a delegate, since a coordinator would bring its own
        // rules for links.
        ASSERT_EQ(views.text->delegate(), nullptr);
        installChecker(*views.text);
        views.text->checkSpellingInRange(Range(0, c.text.size()));
        EXPECT_EQ(marksOf(*views.text, QStringLiteral("teh")), c.marks);
    }
}

TEST(EditorSpellingMarks, TypingBesideCodeMarksOnlyThePlainWord)
{
    Host host(QStringLiteral("Use `teh` "));
    md::NativeTextView &view = host.view();
    installChecker(view);
    host.select(view.string().size());
    // Nothing asks for a check here, so the mark must come from checking while typing. The caret
    // is at 10, behind the trailing space, and the word typed there ends the text with no space
    // after it. The occurrences are at 5, in code, and at 10.
    QTest::keyClicks(&view, QStringLiteral("teh"));
    EXPECT_EQ(view.string(), QStringLiteral("Use `teh` teh"));
    EXPECT_EQ(marksOf(view, QStringLiteral("teh")), (std::vector<bool>{false, true}));
}

TEST(EditorSpellingMarks, ClearingReachesThePlatformOverAnyRange)
{
    Host host(QStringLiteral("teh `teh` [teh](https://example.com) $teh$"));
    md::NativeTextView &view = host.view();
    installChecker(view);
    view.checkSpellingInRange(Range(0, view.string().size()));
    // The mark must exist first, or the check after clearing would pass without having cleared
    // anything.
    ASSERT_TRUE(hasMark(view, 0));
    // State 0 takes marks away. Keeping marks off code, links and formulas must not turn into
    // ignoring a range that touches them, or an old mark on the plain word at 0 would stay.
    view.setSpellingState(0, Range(0, view.string().size()));
    EXPECT_FALSE(hasMark(view, 0)) << "a range over code, a link and a formula still clears";
}

// ---- Spelling menu ----------------------------------------------------------------------------------

TEST(EditorSpellingMenu, EachToggleReportsTheUsersThreeChoicesOnce)
{
    const QString text = QStringLiteral("Plain words `code` more");
    Host host(text);
    md::NativeTextView &view = host.view();
    const qsizetype plain = 2;
    // The backtick is at 12 and "code" starts at 13, so the caret goes to 14, between "c" and "o"
    // and clearly inside the code.
    const qsizetype inCode = text.indexOf(u"code") + 1;
    struct Step {
        const char *name;
        qsizetype caret;
        QString item;
        md::SpellCheckingPolicy reported;
    };
    // The user's choices start as the configuration's: all on.
    const std::vector<Step> steps = {
        {"grammar off in plain text", plain, QStringLiteral("Check Grammar With Spelling"), {true, false, true}},
        {"spelling off in plain text", plain, QStringLiteral("Check Spelling While Typing"), {false, false, true}},
        // In code every switch shows off; only the one toggled is the user's new choice.
        {"spelling back on in code", inCode, QStringLiteral("Check Spelling While Typing"), {true, false, true}},
        {"grammar back on in code", inCode, QStringLiteral("Check Grammar With Spelling"), {true, true, true}},
    };
    size_t reports = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        host.select(step.caret);
        const auto item = spellingMenuItem(view, step.item);
        ASSERT_TRUE(item);
        platform::Menu::performAction(*item);
        // The count must grow by exactly one per step. Moving the caret into code also turns the
        // view's switches off, and that must not be reported as a choice of the user.
        ASSERT_EQ(host.spellingPolicyReports.size(), ++reports);
        EXPECT_EQ(host.spellingPolicyReports.back(), step.reported);
        if (step.caret == inCode) {
            EXPECT_FALSE(view.isContinuousSpellCheckingEnabled()) << "code stays unchecked";
            EXPECT_FALSE(view.isGrammarCheckingEnabled());
            EXPECT_FALSE(view.isAutomaticSpellingCorrectionEnabled());
        }
    }
    // Back in plain text, the choices made while the caret was in code take effect, and all three
    // switches are on again.
    host.select(plain);
    EXPECT_TRUE(view.isContinuousSpellCheckingEnabled());
    EXPECT_TRUE(view.isGrammarCheckingEnabled());
    EXPECT_TRUE(view.isAutomaticSpellingCorrectionEnabled());
}

// ---- Appearance -------------------------------------------------------------------------------------

TEST(EditorAppearance, ADesktopChangeRestylesCodeThroughTheHighlightersNotification)
{
    DesktopPaletteScope palette;
    md::MarkdownEditorConfiguration configuration = md::MarkdownEditorConfiguration::defaultValue();
    configuration.services.syntaxHighlighter
        = std::make_shared<AppearanceHighlighter>(QStringLiteral("test.highlighterAppearance"));
    Host host(QStringLiteral("Intro\n```swift\nlet x = 1\n```\n"), configuration);
    const qsizetype code = host.view().string().indexOf(u"let");
    // The lambda reads the storage anew on each call, so it sees the attributes as they are after
    // a restyle.
    auto codeColor = [&] { return host.storage().attribute(Name::foregroundColor, code).colorValue(); };
    ASSERT_EQ(codeColor(), AppearanceHighlighter::lightCode());

    palette.goDark();
    EXPECT_EQ(codeColor(), AppearanceHighlighter::darkCode());
}

TEST(EditorAppearance, OnlyAHighlighterThatNamesANotificationHearsOfTheChange)
{
    struct Case {
        const char *name;
        std::shared_ptr<md::SyntaxHighlighter> highlighter;
        QStringList posted;
    };
    const std::vector<Case> cases = {
        {"the default services", nullptr, {}},
        {"a highlighter without a name", std::make_shared<AppearanceHighlighter>(std::nullopt), {}},
        {"a highlighter with a name", std::make_shared<AppearanceHighlighter>(QStringLiteral("test.appearance")),
         {QStringLiteral("test.appearance")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DesktopPaletteScope palette;
        md::MarkdownEditorConfiguration configuration = md::MarkdownEditorConfiguration::defaultValue();
        // A null highlighter stands for the default services, which are then left as they came.
        if (c.highlighter)
            configuration.services.syntaxHighlighter = c.highlighter;
        Host host(QStringLiteral("text"), configuration);
        QStringList posted;
        const platform::TextView *view = &host.view();
        // The names are collected and compared as a whole list, so an extra or repeated
        // notification fails the test just as a missing one does.
        platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserver(
            QString(), view, [&](const platform::Notification &n) { posted << n.name; });
        palette.goDark();
        EXPECT_EQ(posted, c.posted);
    }
}

// ---- Marked text ------------------------------------------------------------------------------------

TEST(EditorMarkedText, TheComposingParagraphKeepsItsStyle)
{
    struct Case {
        const char *name;
        QString text;
        qsizetype caret;
        qsizetype styledLike; // a character of the construct the composition is in
    };
    // The carets cover a construct's end and its inside: 7 is the end of "# Title" before the line
    // break, 12 the end of the whole second text, and 6 lies between "o" and "l" in "bold". Each
    // `styledLike` is smaller than its caret, so it names a character in front of the insertion.
    const std::vector<Case> cases = {
        {"a heading", QStringLiteral("# Title\nbody"), 7, 3},
        {"a second-level heading", QStringLiteral("Intro\n## Sub"), 12, 10},
        {"bold text", QStringLiteral("a **bold** b"), 6, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Host host(c.text);
        md::NativeTextView &view = host.view();
        host.select(c.caret);
        // The expected font is taken before composing starts, so it can't be affected by the
        // restyling under test.
        const std::optional<platform::Font> expected = host.storage().attribute(Name::font, c.styledLike).fontValue();
        ASSERT_TRUE(expected);
        auto fontAt = [&](qsizetype at) { return host.storage().attribute(Name::font, at).fontValue(); };

        compose(view, QStringLiteral("ka"));
        ASSERT_TRUE(view.hasMarkedText());
        // "ka" has two characters, so the marked range starts at the caret with length 2. No turn
        // passes before the fonts are read: the style must be right as soon as the event has been
        // handled.
        ASSERT_EQ(view.markedRange(), Range(c.caret, 2));
        for (qsizetype at = c.caret; at < c.caret + 2; ++at) {
            ASSERT_TRUE(fontAt(at));
            EXPECT_DOUBLE_EQ(fontAt(at)->pointSize(), expected->pointSize()) << "while composing, at " << at;
            EXPECT_EQ(fontAt(at)->isBold(), expected->isBold()) << "while composing, at " << at;
        }

        commit(view, QStringLiteral("\u304B"));
        nextTurns();
        EXPECT_FALSE(view.hasMarkedText());
        ASSERT_TRUE(fontAt(c.caret));
        EXPECT_DOUBLE_EQ(fontAt(c.caret)->pointSize(), expected->pointSize()) << "after the commit";
        // One character replaces the two marked ones, so the host's text gains only the committed
        // one and no trace of "ka". The copy is needed because insert() changes the string it is
        // called on.
        EXPECT_EQ(host.text.value(), QString(c.text).insert(c.caret, QStringLiteral("\u304B")));
    }
}
