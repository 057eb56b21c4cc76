// The layout bridge between document offsets and the layout manager's ranges and geometry.

#include "MarkdownEngine/LayoutBridge.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

using md::LayoutBridge;
using platform::Range;

namespace {

struct BridgeFixture {
    std::unique_ptr<platform::TextView> view;
    std::unique_ptr<LayoutBridge> bridge;

    explicit BridgeFixture(const QString &text)
        : view(std::make_unique<platform::TextView>(QRectF(0, 0, 120, 400)))
    {
        view->setString(text);
        bridge = std::make_unique<LayoutBridge>(view->sharedTextLayoutManager());
    }
};

// The standard segments of a range, one frame per line.
std::vector<QRectF> segmentFrames(platform::TextLayoutManager &manager, const platform::TextRange &range)
{
    std::vector<QRectF> frames;
    manager.enumerateTextSegments(range, platform::TextSegmentType::standard, platform::TextSegmentOptions::none,
                                  [&](std::optional<platform::TextRange>, QRectF frame, qreal, platform::TextContainer *) {
                                      frames.push_back(frame);
                                      return true;
                                  });
    return frames;
}

} // namespace

TEST(LayoutBridge, TextRangesCountFromTheDocumentStart)
{
    BridgeFixture f(u"first line\nsecond line"_qs);
    struct Row {
        qsizetype location, length;
        std::optional<Range> expected;
    };
    const Row rows[] = {
        {0, 5, Range(0, 5)},
        {11, 6, Range(11, 6)},
        {4, 0, Range(4, 0)},      // an empty range is a range
        {22, 0, Range(22, 0)},    // the document end
        {23, 0, std::nullopt},    // past the end
        {20, 5, std::nullopt},    // the end is past the end; nothing is clamped
        {-1, 2, std::nullopt},
        {3, -5, std::nullopt},    // an end before the start
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.location << "," << row.length);
        const std::optional<platform::TextRange> range = f.bridge->textRange(row.location, row.length);
        ASSERT_EQ(range.has_value(), row.expected.has_value());
        if (range) {
            EXPECT_EQ(range->documentRange(), *row.expected);
        }
    }
}

TEST(LayoutBridge, BoundingRectEnclosesEveryLineOfTheRange)
{
    // Narrow enough that the paragraph wraps onto several lines.
    BridgeFixture f(u"alpha beta gamma delta epsilon zeta eta theta\nnext"_qs);
    const auto range = f.bridge->textRange(0, 40);
    ASSERT_TRUE(range);
    const std::vector<QRectF> frames = segmentFrames(*f.bridge->textLayoutManager(), *range);
    ASSERT_GE(frames.size(), 2u);
    QRectF expected = frames.front();
    for (const QRectF &frame : frames)
        expected = expected.united(frame);
    const QRectF bounds = f.bridge->boundingRect(0, 40);
    EXPECT_EQ(bounds, expected);
    EXPECT_GT(bounds.height(), frames.front().height());
}

TEST(LayoutBridge, NothingToMeasureGivesTheZeroRectangle)
{
    BridgeFixture f(u"some text"_qs);
    EXPECT_EQ(f.bridge->boundingRect(50, 2), QRectF());
    EXPECT_EQ(f.bridge->boundingRect(-3, 1), QRectF());
    EXPECT_GT(f.bridge->boundingRect(0, 4).width(), 0);
}

TEST(LayoutBridge, WithoutContentStorageBothAnswersAreEmpty)
{
    LayoutBridge loose(std::make_shared<platform::TextLayoutManager>());
    EXPECT_FALSE(loose.textRange(0, 0));
    EXPECT_EQ(loose.boundingRect(0, 0), QRectF());

    // A bridge that outlives its text view keeps the layout manager, which is then detached.
    BridgeFixture f(u"text"_qs);
    f.view.reset();
    ASSERT_NE(f.bridge->textLayoutManager(), nullptr);
    EXPECT_FALSE(f.bridge->textRange(0, 2));
    EXPECT_EQ(f.bridge->boundingRect(0, 2), QRectF());
}
