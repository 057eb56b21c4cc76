// Corrections of the caret view of a hosted editor: hidden for selections and on paragraphs a
// block image covers, fitted to the text line beside offset images, moved onto the empty line
// after a final line break, and reapplied when something else moves it.

#include "EditorHostSupport.h"

#include "MarkdownEngine/LayoutBridge.h"
#include "MarkdownEngine/RenderingAttributeKeys.h"
#include "platform/ui/TextInsertionIndicator.h"

#include <gtest/gtest.h>

#include <typeinfo>

using editorhost::Host;
using editorhost::nextTurns;
using platform::Range;

namespace {

platform::View *indicatorOf(const md::NativeTextView &view)
{
    for (platform::View *sub : view.subviews()) {
        if (typeid(*sub) == typeid(platform::TextInsertionIndicator))
            return sub;
    }
    return nullptr;
}

} // namespace

TEST(InsertionIndicator, HiddenForSelectionsAndBlockImages)
{
    Host host(QStringLiteral("Plain words\n$$x$$\nwith offset\nend"));
    md::NativeTextView &view = host.view();
    host.window.makeFirstResponder(&view);
    host.select(2);
    nextTurns();
    platform::View *indicator = indicatorOf(view);
    ASSERT_TRUE(indicator);
    EXPECT_FALSE(indicator->isHiddenView());

    host.select(0, 5);
    nextTurns();
    EXPECT_TRUE(indicator->isHiddenView()) << "a selection shows no caret";
    host.select(3);
    nextTurns();
    EXPECT_FALSE(indicator->isHiddenView());

    // A block image drawn over its source paragraph (no offset): no caret there.
    platform::TextStorage &storage = host.storage();
    storage.addAttribute(md::AttributeKey::latexIsBlock(), platform::AttributeValue(true), Range(12, 1));
    host.select(14);
    nextTurns();
    EXPECT_TRUE(indicator->isHiddenView());
    host.select(3);
    nextTurns();
    EXPECT_FALSE(indicator->isHiddenView());

    // An image with an offset leaves a text line: the caret keeps to that line's height, also
    // after something else stretches it.
    storage.addAttribute(md::AttributeKey::latexIsBlock(), platform::AttributeValue(true), Range(18, 1));
    storage.addAttribute(md::AttributeKey::latexBlockOffsetY(), platform::AttributeValue(4.0), Range(18, 1));
    host.select(20);
    nextTurns();
    EXPECT_FALSE(indicator->isHiddenView());
    const double lineHeight = indicator->frame().height();
    ASSERT_GT(lineHeight, 0);
    indicator->setFrame(QRectF(indicator->frame().x(), indicator->frame().y(), indicator->frame().width(), 80));
    EXPECT_LT(indicator->frame().height(), 80) << "the move by someone else was corrected";
    EXPECT_NEAR(indicator->frame().height(), lineHeight, 1.01);
    // Within a point of the line's height it is left alone.
    indicator->setFrame(QRectF(indicator->frame().x(), indicator->frame().y(), indicator->frame().width(),
                               indicator->frame().height() + 0.5));
    EXPECT_NEAR(indicator->frame().height(), lineHeight + 0.5, 0.01);
}

TEST(InsertionIndicator, AfterAFinalLineBreak)
{
    Host host(QStringLiteral("first\nlast\n"));
    md::NativeTextView &view = host.view();
    host.window.makeFirstResponder(&view);
    host.select(11);
    nextTurns();
    platform::View *indicator = indicatorOf(view);
    ASSERT_TRUE(indicator);
    const QRectF lastLine = view.layoutBridge.lock()->boundingRect(6, 4);
    const auto style = host.storage().attribute(platform::AttributeName::paragraphStyle, 10).paragraphStyleValue();
    const double spacing = style ? style->paragraphSpacing : 0;
    EXPECT_NEAR(indicator->frame().y(), lastLine.bottom() + spacing + view.textContainerInset().height(), 0.5);

    // Moved away by someone else: back on the empty line; the view's own move is not re-corrected.
    const double corrected = indicator->frame().y();
    indicator->setFrame(indicator->frame().translated(0, -30));
    EXPECT_NEAR(indicator->frame().y(), corrected, 0.5);

    // Without a final line break the platform's place stands.
    Host plain(QStringLiteral("first\nlast"));
    plain.window.makeFirstResponder(&plain.view());
    plain.select(10);
    nextTurns();
    platform::View *other = indicatorOf(plain.view());
    ASSERT_TRUE(other);
    const double platformY = other->frame().y();
    other->setFrame(other->frame().translated(0, -30));
    EXPECT_NEAR(other->frame().y(), platformY - 30, 0.01);
}
