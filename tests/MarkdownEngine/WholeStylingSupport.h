#pragma once

// One styling of a hosted editor's whole text, for the caret and active tokens its coordinator
// last styled with, and the first difference between it and what the editor's storage holds.

#include "ParseTestSupport.h"
#include "StylerTestSupport.h"

#include "MarkdownEngine/LayoutBridge.h"
#include "MarkdownEngine/MarkdownStyler.h"
#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/NativeTextViewCoordinator.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/TextStorage.h"
#include "platform/text/TextContainer.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace whole_styling {

using md::testing::printable;
using platform::Range;

inline std::string describe(const platform::AttributeValue &value)
{
    return md::testing::describe(value);
}

// Pictures drawn twice for the same source are separate images with the same pixels.
inline bool sameValue(const platform::AttributeValue &a, const platform::AttributeValue &b)
{
    const auto imageA = a.imageValue();
    const auto imageB = b.imageValue();
    if (imageA && imageB)
        return imageA->size() == imageB->size() && imageA->qimage() == imageB->qimage();
    return a == b;
}

inline const QString linkIDKey = QStringLiteral("NodeLinkID");

// Whether the editor's value of `key` may stand where the whole styling gives `expected`. Full
// formatting styles wiki links without their ids; a link's id comes with the next restyle of
// its paragraph, so the editor may still lack one, but never has a wrong one.
inline bool agrees(const QString &key, const platform::AttributeValue &actual, const platform::AttributeValue &expected)
{
    return sameValue(actual, expected) || (key == linkIDKey && actual.isEmpty());
}

inline bool sameAttributes(const platform::Attributes &a, const platform::Attributes &b)
{
    QSet<QString> keys(a.keyBegin(), a.keyEnd());
    keys.unite(QSet<QString>(b.keyBegin(), b.keyEnd()));
    return std::all_of(keys.begin(), keys.end(), [&](const QString &key) { return agrees(key, a.value(key), b.value(key)); });
}

// The first unit whose attributes differ, with each differing attribute and both values.
inline std::optional<std::string> firstDifference(const platform::AttributedString &actual,
                                           const platform::AttributedString &expected)
{
    for (qsizetype i = 0; i < actual.length(); ++i) {
        const platform::Attributes a = actual.attributes(i);
        const platform::Attributes b = expected.attributes(i);
        if (sameAttributes(a, b))
            continue;
        std::ostringstream out;
        const QString text = actual.string();
        out << "at unit " << i << " (" << printable(text.mid(std::max<qsizetype>(i - 12, 0), std::min<qsizetype>(i, 12)))
            << " | " << printable(text.mid(i, 12)) << "):";
        QSet<QString> keys(a.keyBegin(), a.keyEnd());
        keys.unite(QSet<QString>(b.keyBegin(), b.keyEnd()));
        QStringList sorted(keys.begin(), keys.end());
        sorted.sort();
        for (const QString &key : sorted) {
            if (!agrees(key, a.value(key), b.value(key)))
                out << "\n  " << key.toStdString() << ": editor has " << describe(a.value(key)) << ", whole styling has "
                    << describe(b.value(key));
        }
        return out.str();
    }
    return std::nullopt;
}

// One styling of the whole text in a text view laid out like the editor's.
class WholeStyling {
public:
    explicit WholeStyling(const md::NativeTextView &editor)
        : view(std::make_unique<md::NativeTextView>(QRectF(QPointF(0, 0), editor.frame().size()))),
          bridge(std::make_shared<md::LayoutBridge>(view->sharedTextLayoutManager()))
    {
        view->setTextContainerInset(editor.textContainerInset());
        view->textContainer()->setLineFragmentPadding(editor.textContainer()->lineFragmentPadding());
        view->textContainer()->setWidthTracksTextView(false);
        view->textContainer()->setSize(editor.textContainer()->size());
    }

    platform::AttributedString of(md::NativeTextViewCoordinator &coordinator, const md::NativeTextView &editor)
    {
        view->configuration = editor.configuration;
        view->baseFont = editor.baseFont;
        view->setString(editor.string());
        const auto base = md::MarkdownStyler::baseFontAndParagraphStyle(coordinator.fontName, coordinator.fontSize,
                                                                        bridge, coordinator.configuration);
        const qsizetype caret = editor.isEditable() ? coordinator.previousCaretLocation.value_or(0) : -1;
        md::MarkdownStyler::apply(*view, bridge, {Range(0, view->string().size())}, base.font, base.paragraphStyle,
                                  caret, coordinator.activeTokenIndices,
                                  [&](Range range) { return coordinator.wikiLinkID(range); }, std::nullopt,
                                  coordinator.configuration);
        return platform::AttributedString(*view->textStorage());
    }

    /// Where the editor's attributes first differ from the whole styling, described; none when
    /// they agree everywhere.
    std::optional<std::string> differenceFrom(md::NativeTextViewCoordinator &coordinator, const md::NativeTextView &editor)
    {
        return firstDifference(platform::AttributedString(*editor.textStorage()), of(coordinator, editor));
    }

private:
    std::unique_ptr<md::NativeTextView> view;
    std::shared_ptr<md::LayoutBridge> bridge;
};

/// The difference between a hosted editor and one styling of its whole text, if any.
template <typename Host>
std::optional<std::string> differenceFromWholeStyling(Host &host)
{
    WholeStyling whole(host.view());
    return whole.differenceFrom(host.coordinator(), host.view());
}

} // namespace whole_styling
