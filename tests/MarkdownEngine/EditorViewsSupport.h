/*
 * Builds the scroll view, container and text view by hand, with no wrapper or coordinator, so that
 * tests can check geometry alone. The EditorViews constructor configures the scroll view and the
 * text, lays out the whole text, and then scrolls, clamps and sizes the frame, since those steps
 * depend on the laid-out height. The window receives the finished tree at the end, and the event
 * loop runs before a test takes its first measurement.
 */
#pragma once

// The editor's view tree as the wrapper builds it (scroll view, container, text view), for the
// tests of sizing, clamping and revealing.

#include "MarkdownEngine/ClampedScrollView.h"
#include "MarkdownEngine/MarkdownEditorConfiguration.h"
#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/NativeTextViewContainer.h"
#include "platform/graphics/Font.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/ui/Window.h"

#include <QApplication>

#include <limits>

namespace editortest {

inline void nextTurns(int turns = 3)
{
    for (int i = 0; i < turns; ++i)
        QApplication::processEvents();
}

// No reading width means that the text follows the width of the view. The insets default to zero,
// so expected widths need no margin added unless a test asks for one.
inline md::MarkdownEditorConfiguration configurationWith(std::optional<double> readingWidth,
                                                         md::TextInsets insets = md::TextInsets{0, 0})
{
    md::MarkdownEditorConfiguration configuration = md::MarkdownEditorConfiguration::defaultValue();
    configuration.readingWidth = readingWidth;
    configuration.textInsets = insets;
    return configuration;
}

struct EditorViews {
    platform::Window window;
    md::ClampedScrollView* scroll = nullptr;
    md::NativeTextViewContainer* container = nullptr;
    md::NativeTextView* text = nullptr;

    explicit EditorViews(const QString& string,
                         const md::MarkdownEditorConfiguration& configuration = md::MarkdownEditorConfiguration::defaultValue(),
                         QSizeF size = QSizeF(400, 600))
        : window(QRectF(50, 50, size.width(), size.height()), platform::WindowStyle::titled)
    {
        constexpr double largest = std::numeric_limits<double>::max();
        scroll = new md::ClampedScrollView(QRectF(QPointF(0, 0), size));
        scroll->setAutoresizingMask(platform::AutoresizingMask::widthSizable | platform::AutoresizingMask::heightSizable);
        scroll->setBorderType(platform::BorderType::none);
        scroll->setHasVerticalScroller(configuration.scrollers.hasVerticalScroller);
        scroll->setHasHorizontalScroller(configuration.scrollers.hasHorizontalScroller);
        scroll->setAutohidesScrollers(configuration.scrollers.autohidesScrollers);
        scroll->setDrawsBackground(false);
        // Keeps the insets to those set from the configuration just below, so a test can work out
        // positions from them.
        scroll->setAutomaticallyAdjustsContentInsets(false);
        const md::SafeAreaInsets& safe = configuration.safeAreaInsets;
        scroll->setContentInsets(platform::EdgeInsets{safe.top, safe.leading, safe.bottom, safe.trailing});

        text = new md::NativeTextView(QRectF());
        platform::TextContainer* textContainer = text->textContainer();
        // With no padding, the width of the text container is the full width of a line, and the
        // sums below need no extra term.
        textContainer->setLineFragmentPadding(0);
        if (configuration.readingWidth) {
            textContainer->setWidthTracksTextView(false);
            // A fixed column: its width no longer depends on the view, and its height is in effect
            // unlimited, so the text is never cut off at the bottom.
            textContainer->setSize(QSizeF(*configuration.readingWidth, largest));
        } else {
            textContainer->setWidthTracksTextView(true);
        }
        text->setTextContainerInset(QSizeF(configuration.textInsets.horizontal, configuration.textInsets.vertical));
        text->setConfiguration(configuration);
        text->setString(string);
        text->setVerticallyResizable(true);
        text->setMaxSize(QSizeF(largest, largest));
        text->setDrawsBackground(false);
        const platform::Font font = platform::Font::systemFont(14);
        text->setFont(font);
        // A separate field from the view's own font, so both are given the same one.
        text->baseFont = font;

        const QRectF clip = scroll->contentView()->bounds();
        container = new md::NativeTextViewContainer(QRectF(0, 0, clip.width(), clip.height()));
        container->setAutoresizingMask(platform::AutoresizingMask::widthSizable);
        container->setClipsToBounds(true);
        container->textView = text;
        // The frame has to hold the column and the inset on both sides: a reading width of 300
        // with a horizontal inset of 20 gives 340. Without a reading width it fills the clip view.
        const double width = configuration.readingWidth
            ? *configuration.readingWidth + 2 * configuration.textInsets.horizontal
            : clip.width();
        text->setFrame(QRectF(0, 0, width, text->frame().height()));
        container->addSubview(text);
        scroll->setDocumentView(container);
        // Lays out the whole document now; otherwise the scrolling and sizing below could work
        // from a height that does not yet count all the lines.
        text->textLayoutManager()->ensureLayoutForRange(text->textLayoutManager()->documentRange());
        // The top of the document belongs below the top inset, so the clip origin is negative: an
        // inset of 30 scrolls to y = -30.
        scroll->contentView()->scrollToPoint(QPointF(0, -scroll->contentInsets().top));
        scroll->clampScrollPosition();
        scroll->reflectScrolledClipView(scroll->contentView());
        text->updateManagedFrameSize(scroll, text->frame().width(), true, QStringLiteral("?"));
        // Centring applies to the fixed column; a text that tracks the view already spans the clip
        // width.
        if (configuration.readingWidth)
            text->centerForReadingWidth(clip.width());
        window.contentView()->addSubview(scroll);
        window.orderFront();
        nextTurns();
    }

    // The scroll offset in document coordinates. At the very top it is minus the top content
    // inset, not 0, when there is such an inset.
    double clipY() const { return scroll->contentView()->bounds().y(); }
    double clipHeight() const { return scroll->contentView()->bounds().height(); }
};

inline QString numberedLines(int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QStringLiteral("Line %1 of the note\n").arg(i);
    s.chop(1);
    return s;
}

} // namespace editortest
