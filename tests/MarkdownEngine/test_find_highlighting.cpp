// Find highlighting through the bus: every match painted, the current one in its own colour,
// the current match brought into view, and clearing that keeps the reading position.

#include "EditorHostSupport.h"

#include "MarkdownEngine/LayoutBridge.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

using editorhost::Host;
using editorhost::nextTurns;
using platform::Range;

namespace {

// The bus and the posts must share these two names: findConfiguration hands them to the editor and
// the tests post under them, so a name changed on one side alone reaches no editor.
const QString findName = QStringLiteral("test.find.show");
const QString clearName = QStringLiteral("test.find.clear");

md::MarkdownEditorConfiguration findConfiguration(std::optional<double> readingWidth = std::nullopt)
{
    md::MarkdownEditorConfiguration configuration = md::MarkdownEditorConfiguration::defaultValue();
    configuration.services.bus.findScrollToRange = findName;
    configuration.services.bus.findClearHighlights = clearName;
    configuration.readingWidth = readingWidth;
    return configuration;
}

// Three independent entries: the range to bring into view, the index of the current match in the
// list, and the list to paint. Nothing here checks that range and index name the same match.
QVariantMap findInfo(Range range, QVariant currentIndex, const std::vector<Range> &all)
{
    QVariantList ranges;
    for (Range r : all)
        ranges << QVariant::fromValue(r);
    return {{QStringLiteral("range"), QVariant::fromValue(range)},
            {QStringLiteral("currentIndex"), currentIndex},
            {QStringLiteral("allRanges"), ranges}};
}

void post(const QString &name, const QVariantMap &info = {})
{
    platform::NotificationCenter::defaultCenter().post(name, nullptr, info);
}

std::optional<platform::Color> background(const Host &host, qsizetype index)
{
    return host.storage().attribute(platform::AttributeName::backgroundColor, index).colorValue();
}

bool paintedAnywhere(const Host &host)
{
    for (qsizetype i = 0; i < host.storage().length(); ++i) {
        if (background(host, i))
            return true;
    }
    return false;
}

QString longNote()
{
    QString text;
    for (int i = 0; i < 150; ++i)
        text += QStringLiteral("Line %1 with a word to find\n").arg(i, 3, 10, QChar(u'0'));
    return text;
}

} // namespace

TEST(FindHighlighting, PaintsMatchesAndTheCurrentOne)
{
    Host host(QStringLiteral("cat and cat and cat"), findConfiguration());
    const md::MarkdownEditorTheme &theme = host.configuration.theme;
    const platform::Color current = theme.findCurrentMatchHighlight;
    // Only this colour takes the configured alpha; the current match is compared with the theme
    // colour as it stands.
    const platform::Color other = theme.findMatchHighlight.withAlpha(host.configuration.markers.findMatchHighlightAlpha);
    const std::vector<Range> matches = {Range(0, 3), Range(8, 3), Range(16, 3)};

    // Index 1 is the second match, characters 8 to 10. Position 18 is the last character of the
    // third match, and 4 lies in the "and" between two matches.
    post(findName, findInfo(Range(8, 3), 1, matches));
    EXPECT_EQ(background(host, 0), other);
    EXPECT_EQ(background(host, 9), current);
    EXPECT_EQ(background(host, 18), other);
    EXPECT_FALSE(background(host, 4));

    // A new request replaces the painting; an index outside the list marks none as current.
    for (const QVariant &index : {QVariant(-1), QVariant(2)}) {
        SCOPED_TRACE(index.toInt());
        // With two ranges the valid indexes are 0 and 1. The first match keeps the ordinary colour
        // although the range entry names it, so the index alone picks the current one.
        post(findName, findInfo(Range(0, 3), index, {Range(0, 3), Range(8, 3)}));
        EXPECT_EQ(background(host, 0), other);
        EXPECT_EQ(background(host, 9), other);
        EXPECT_FALSE(background(host, 18)) << "the earlier painting is gone";
    }

    // A request with an entry missing or of the wrong type leaves everything as it was.
    QVariantMap missing = findInfo(Range(16, 3), 0, {Range(16, 3)});
    missing.remove(QStringLiteral("allRanges"));
    post(findName, missing);
    QVariantMap textIndex = findInfo(Range(16, 3), 0, {Range(16, 3)});
    textIndex.insert(QStringLiteral("currentIndex"), QStringLiteral("0"));
    post(findName, textIndex);
    EXPECT_EQ(background(host, 0), other);
    EXPECT_FALSE(background(host, 18));

    // Ranges past the text are skipped.
    post(findName, findInfo(Range(30, 3), 0, {Range(16, 3), Range(18, 5)}));
    // The text has 19 characters: the range at 16 ends exactly at 19 and is painted, the one at 18
    // would end at 23 and is not. The range entry at 30 lies past the end as well and does not
    // stop the painting.
    EXPECT_EQ(background(host, 16), current);
    EXPECT_FALSE(background(host, 8));

    post(clearName);
    EXPECT_FALSE(paintedAnywhere(host));
}

TEST(FindHighlighting, BringsTheMatchIntoView)
{
    const QString text = longNote();
    const qsizetype farMatch = text.indexOf(QStringLiteral("Line 140"));
    {
        SCOPED_TRACE("without a reading width the text view reveals it");
        Host host(text, findConfiguration());
        platform::ClipView *clip = host.view().enclosingScrollView()->contentView();
        EXPECT_DOUBLE_EQ(clip->bounds().y(), 0);
        post(findName, findInfo(Range(farMatch, 4), 0, {Range(farMatch, 4)}));
        nextTurns();
        // boundingRect is relative to the text view, so the view's frame offset is added before
        // comparing with the clip's bounds, which are in the document's coordinates.
        const QRectF match = host.view().layoutBridge.lock()->boundingRect(farMatch, 4);
        EXPECT_GT(clip->bounds().y(), 0);
        EXPECT_GE(match.top() + host.view().frame().y(), clip->bounds().y());
        EXPECT_LE(match.bottom() + host.view().frame().y(), clip->bounds().bottom());
    }
    {
        SCOPED_TRACE("with a reading width the match's line goes a fifth below the top");
        Host host(text, findConfiguration(360));
        platform::ScrollView *scroll = host.view().enclosingScrollView();
        platform::ClipView *clip = scroll->contentView();
        const qsizetype nearMatch = text.indexOf(QStringLiteral("Line 001"));
        post(findName, findInfo(Range(nearMatch, 4), 0, {Range(nearMatch, 4)}));
        EXPECT_DOUBLE_EQ(clip->bounds().y(), 0) << "a visible match does not scroll";

        const qsizetype below = text.indexOf(QStringLiteral("Line 050"));
        post(findName, findInfo(Range(below, 4), 0, {Range(below, 4)}));
        const QRectF match = host.view().layoutBridge.lock()->boundingRect(below, 4);
        const double lineTop = match.top() + host.view().frame().y();
        const double top = scroll->contentInsets().top;
        // With a clip 500 high and no top inset, the line's top should be about 100 below the
        // clip's top; the tolerance allows 4 either way.
        EXPECT_NEAR(lineTop - clip->bounds().y(), top + 0.2 * clip->bounds().height(), 4);

        // Near the document's end the position is clamped to the scrollable range.
        const qsizetype last = text.indexOf(QStringLiteral("Line 149"));
        post(findName, findInfo(Range(last, 4), 0, {Range(last, 4)}));
        const double y = clip->bounds().y();
        host.view().enclosingScrollView()->reflectScrolledClipView(clip);
        EXPECT_LE(y, host.view().frame().bottom() - clip->bounds().height() + 0.5);
    }
}

TEST(FindHighlighting, ClearingKeepsTheReadingPosition)
{
    const QString text = longNote();
    Host host(text, findConfiguration());
    platform::ScrollView *scroll = host.view().enclosingScrollView();
    platform::ClipView *clip = scroll->contentView();
    std::vector<Range> all;
    for (qsizetype at = text.indexOf(QStringLiteral("word")); at >= 0; at = text.indexOf(QStringLiteral("word"), at + 1))
        all.push_back(Range(at, 4));
    const qsizetype middle = text.indexOf(QStringLiteral("Line 080"));
    post(findName, findInfo(Range(middle, 4), 3, all));
    // Seven further down puts the top of the clip inside a line, so a clear that realigned the
    // view to a line's top would show up against the 0.5 allowed below.
    clip->scrollToPoint(QPointF(0, clip->bounds().y() + 7)); // mid-line
    scroll->reflectScrolledClipView(clip);
    nextTurns();
    // Distance from the clip's top to the line's top. It reads layout and scroll position afresh
    // on each call, so a shift in either one shows up when the two results are compared.
    const auto lineTopOnScreen = [&](qsizetype index) {
        return host.view().layoutBridge.lock()->boundingRect(index, 1).top() + host.view().frame().y()
            - clip->bounds().y();
    };
    const double before = lineTopOnScreen(middle);
    post(clearName, {});
    EXPECT_FALSE(paintedAnywhere(host));
    EXPECT_NEAR(lineTopOnScreen(middle), before, 0.5);
}
