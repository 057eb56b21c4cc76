#pragma once

#include "MarkdownEngine/CodeBlockSelection.h"
#include "MarkdownEngine/InlineReplacementRequest.h"
#include "MarkdownEngine/InlineSelectionState.h"
#include "MarkdownEngine/MarkdownEditorConfiguration.h"
#include "MarkdownEngine/NativeTextViewCoordinator.h"
#include "platform/foundation/AttributedString.h"
#include "platform/ui/Binding.h"
#include "platform/ui/HostingView.h"
#include "platform/ui/RepresentableHost.h"
#include "platform/ui/ScrollView.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class Pasteboard;
}

namespace md {

class NativeTextView;

/// The editor as a host embeds it: a plain value of the host's bindings, configuration, font,
/// document id and callbacks. The host's make/update cycle (`platform::RepresentableHost`) asks
/// it for the coordinator, the view tree (scroll view, container, text view) and updates; a new
/// identity gives a new coordinator and view tree.
struct NativeTextViewWrapper {
    using ViewType = platform::ScrollView;
    using Coordinator = NativeTextViewCoordinator;
    using Context = platform::RepresentableContext<NativeTextViewCoordinator>;

    /// The document in stored form (wiki links carry their ids).
    platform::Binding<QString> text = platform::Binding<QString>::constant(QString());
    /// Set by the editor while the caret is in a wiki link.
    platform::Binding<bool> isWikiLinkActive = platform::Binding<bool>::constant(false);
    /// A host's replacement for the inline token it was told of; cleared once handled.
    platform::Binding<std::optional<InlineReplacementRequest>> pendingInlineReplacement
        = platform::Binding<std::optional<InlineReplacementRequest>>::constant(std::nullopt);
    MarkdownEditorConfiguration configuration = MarkdownEditorConfiguration::defaultValue();
    QString fontName;
    double fontSize = 14;
    QString documentId;
    bool isEditable = true;
    std::function<std::optional<QString>(platform::Pasteboard &)> onPasteImage;
    std::function<void(const QString &)> onLinkClick;
    std::function<void(const QRectF &)> onCaretRectChange;
    std::function<void(const std::optional<InlineSelectionState> &)> onInlineSelectionChange;
    std::function<void(const std::vector<CodeBlockSelection> &)> onCodeBlockSelectionChange;
    std::function<void(const SpellCheckingPolicy &)> onSpellCheckingPolicyChanged;
    /// Shown while the document is empty; none shows nothing.
    std::optional<platform::AttributedString> placeholder;
    /// Shown above the text, scrolling away with it; none for no header. The same value from
    /// one render to the next keeps the header's widgets; another value builds them anew.
    std::optional<platform::AnyView> header;
    /// The header's height while collapsed (its top part shows).
    double headerCollapsedHeight = 0;
    bool headerExpanded = true;

    /// A coordinator holding this wrapper's bindings, callbacks, configuration and document.
    std::shared_ptr<NativeTextViewCoordinator> makeCoordinator() const;
    /// Builds the view tree, shows the binding's text and wires the coordinator to it. The
    /// observers it installs end when the scroll view goes.
    platform::ScrollView *makeNSView(Context &context) const;
    /// Brings the editor in line with this wrapper's values (right after making, and whenever
    /// the host's values change).
    void updateNSView(platform::ScrollView &scrollView, Context &context) const;
    /// Installs, updates or removes the header above `view`, when it is the engine's text view
    /// inside its container; otherwise nothing.
    void updateHeader(platform::View &view, Context &context) const;

    /// The font named `fontName` at `fontSize`, or the system font of that size.
    static platform::Font font(const QString &fontName, double fontSize);
};

} // namespace md
