#pragma once

// An editor text view styled through the pipeline, as the coordinator drives it.

#include "MarkdownEngine/LayoutBridge.h"
#include "MarkdownEngine/MarkdownStyler.h"
#include "MarkdownEngine/MarkdownTokenizer.h"
#include "MarkdownEngine/NativeTextView.h"
#include "platform/foundation/TextStorage.h"

#include <QString>

#include <memory>

namespace styling_test {

struct StyledView {
    md::MarkdownEditorConfiguration configuration = md::MarkdownEditorConfiguration::defaultValue();
    std::unique_ptr<md::NativeTextView> view = std::make_unique<md::NativeTextView>(QRectF(0, 0, 500, 400));
    std::shared_ptr<md::LayoutBridge> bridge = std::make_shared<md::LayoutBridge>(view->sharedTextLayoutManager());
    md::MarkdownStyler::BaseFontAndParagraphStyle base =
        md::MarkdownStyler::baseFontAndParagraphStyle(platform::Font::systemFont(14).familyName(), 14, bridge,
                                                     configuration);

    explicit StyledView(const QString &text = {})
    {
        view->configuration = configuration;
        view->baseFont = base.font;
        view->setString(text);
    }

    platform::TextStorage &storage() const { return *view->textStorage(); }
    const QString &text() const { return view->string(); }

    /// Restyles `dirty` with the caret at `caret`, the active tokens found for it (or
    /// `activeIndices` when given) and, unless `useBridge` is off, the layout bridge.
    void restyle(const std::vector<platform::Range> &dirty, qsizetype caret,
                 std::optional<std::set<qsizetype>> activeIndices = std::nullopt, bool useBridge = true)
    {
        const std::vector<md::MarkdownToken> tokens = md::MarkdownTokenizer::tokens(text());
        if (!activeIndices)
            activeIndices = md::MarkdownTokenizer::activeTokenIndices(platform::Range(std::max<qsizetype>(caret, 0), 0),
                                                                      tokens, text(), caret < 0);
        md::MarkdownStyler::apply(*view, useBridge ? bridge : nullptr, dirty, base.font, base.paragraphStyle, caret,
                                  *activeIndices, [](platform::Range) { return std::optional<QString>(); }, tokens,
                                  configuration);
    }
    /// Styles the whole text.
    void styleAll(qsizetype caret) { restyle({platform::Range(0, text().size())}, caret); }
};

/// A copy of the storage's text and attributes.
inline platform::AttributedString snapshot(const platform::TextStorage &storage)
{
    return platform::AttributedString(storage);
}

/// The first unit at which two attributed strings of the same text differ, or -1.
inline qsizetype firstDifference(const platform::AttributedString &a, const platform::AttributedString &b)
{
    const qsizetype length = std::min(a.length(), b.length());
    for (qsizetype i = 0; i < length; ++i) {
        if (a.attributes(i) != b.attributes(i))
            return i;
    }
    return a.length() == b.length() ? -1 : length;
}

} // namespace styling_test
