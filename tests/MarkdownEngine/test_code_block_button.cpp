// The copy button a host lays over a reported code block, and the inline selection values the
// editor and its host exchange.
#include "MarkdownEngine/CodeBlockButton.h"
#include "MarkdownEngine/InlineReplacementRequest.h"
#include "MarkdownEngine/InlineSelectionState.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QHash>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

namespace {

struct ClickRecorder : platform::View {
    using platform::View::View;
    int downs = 0;
    void mouseDown(const platform::Event&) override { ++downs; }
};

// A host layer standing for the scroll view's visible area, with the block's text below it.
struct ButtonFixture {
    platform::Window window{QRectF(100, 100, 500, 400), platform::WindowStyle::titled};
    ClickRecorder* below = new ClickRecorder(QRectF(0, 0, 500, 400));
    md::CodeBlockButton* button;
    int copies = 0;

    explicit ButtonFixture(std::optional<QString> language, QRectF rect = QRectF(40, 100, 400, 120))
    {
        window.contentView()->addSubview(below);
        button = new md::CodeBlockButton(md::CodeBlockSelection{3, rect, std::move(language), QStringLiteral("{}")}, 8, 8,
                                         [this] { ++copies; });
        window.contentView()->addSubview(button);
        window.orderFront();
        QApplication::processEvents();
    }
    void click(QPointF inButton) { QTest::mouseClick(button, Qt::LeftButton, {}, inButton.toPoint()); }
};

} // namespace

TEST(CodeBlockButton, coversItsBlockAndSitsInsetFromTheTopTrailingCorner)
{
    for (const QRectF rect : {QRectF(40, 100, 400, 120), QRectF(0, 10, 300, 60)}) {
        ButtonFixture f(QStringLiteral("json"), rect);
        EXPECT_EQ(f.button->frame(), rect);
        const QRectF label = f.button->buttonRect();
        EXPECT_EQ(label.topRight(), QPointF(rect.width() - 8, 8));
        EXPECT_EQ(f.button->convertRectToView(label, f.window.contentView()).topRight(),
                  QPointF(rect.right() - 8, rect.top() + 8));
    }
}

TEST(CodeBlockButton, showsTheLanguageInUpperCaseOnlyWhenThereIsOne)
{
    ButtonFixture withLanguage(QStringLiteral("json"));
    ButtonFixture empty{QString()};
    ButtonFixture none(std::nullopt);
    EXPECT_EQ(withLanguage.button->languageLabel(), "JSON");
    EXPECT_EQ(empty.button->languageLabel(), "");
    EXPECT_EQ(none.button->languageLabel(), "");
    // The symbol alone is narrower than the language plus the symbol.
    EXPECT_EQ(empty.button->buttonRect(), none.button->buttonRect());
    EXPECT_GT(withLanguage.button->buttonRect().width(), none.button->buttonRect().width() + 6);
    EXPECT_GE(withLanguage.button->buttonRect().height(), none.button->buttonRect().height());
}

TEST(CodeBlockButton, aClickOnTheLabelCopiesOnceAndOtherClicksFallThrough)
{
    ButtonFixture f(QStringLiteral("swift"));
    f.click(f.button->buttonRect().center());
    EXPECT_EQ(f.copies, 1);
    EXPECT_EQ(f.below->downs, 0);

    // Elsewhere on the block the click belongs to the text below.
    f.click(QPointF(20, 80));
    EXPECT_EQ(f.copies, 1);
    EXPECT_EQ(f.below->downs, 1);

    // A press on the label released outside it copies nothing.
    const QPoint inside = f.button->buttonRect().center().toPoint();
    QTest::mousePress(f.button, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(f.button, Qt::LeftButton, {}, QPoint(20, 80));
    EXPECT_EQ(f.copies, 1);
}

TEST(InlineSelectionValues, kindsHashByTheirIndexAndRequestsKeepTheirFields)
{
    EXPECT_EQ(std::hash<md::InlineSelectionKind>{}(md::InlineSelectionKind::wikiLink), std::hash<int>{}(0));
    EXPECT_EQ(std::hash<md::InlineSelectionKind>{}(md::InlineSelectionKind::imageEmbed), std::hash<int>{}(1));
    EXPECT_EQ(md::qHash(md::InlineSelectionKind::imageEmbed, 7), qHash(1, 7));
    const std::unordered_set<md::InlineSelectionKind> kinds{md::InlineSelectionKind::wikiLink,
                                                            md::InlineSelectionKind::imageEmbed,
                                                            md::InlineSelectionKind::wikiLink};
    EXPECT_EQ(kinds.size(), 2u);

    // An image embed's report carries no stored range.
    const md::InlineSelectionState embed{md::InlineSelectionKind::imageEmbed,
                                         md::WikiLinkSelection{platform::Range(4, 12), std::nullopt, "![[pic.png]]"}};
    EXPECT_FALSE(embed.selection.storageRange.has_value());

    // Two requests with equal fields are still two requests: their ids differ.
    const md::InlineReplacementRequest first{platform::UUID(), "doc", embed.selection, "[[A|1]]", false};
    const md::InlineReplacementRequest second{platform::UUID(), "doc", embed.selection, "[[A|1]]", false};
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.selection.displayRange, platform::Range(4, 12));
}
