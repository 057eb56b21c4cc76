#include "MarkdownEngine/NativeTextViewCoordinator.h"

#include "MarkdownEngine/MarkdownAttributeKeys.h"
#include "MarkdownEngine/NativeTextView.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/TextStorage.h"
#include "platform/ui/UndoManager.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace md {

using platform::Range;

void NativeTextViewCoordinator::applyInlineReplacement(const InlineReplacementRequest &request,
                                                       platform::TextView &view)
{
    lastAppliedInlineReplacementID = request.id;
    const Range range = request.selection.displayRange;
    if (range.isNotFound() || range.location < 0 || range.end() > view.string().size())
        return;
    // The request answers what was reported there; once the text under the range is something
    // else (an edit came in between), replacing it would overwrite text the host never saw.
    const QString &reported = request.selection.placeholder;
    if (!reported.isEmpty() && QStringView(view.string()).mid(range.location, range.length) != reported)
        return;

    const WikiLinkService::DisplayFragment fragment = WikiLinkService::displayFragment(request.storageFragment);
    const QString inserted = request.isImageEmbedMode ? request.storageFragment : fragment.text;
    const std::optional<QString> linkID = request.isImageEmbedMode ? std::nullopt : fragment.id;
    const QString actionName
        = request.isImageEmbedMode ? QStringLiteral("Insert Image Embed") : QStringLiteral("Insert Link");

    view.breakUndoCoalescing();
    isProgrammaticEdit = true;
    if (!view.shouldChangeTextInRange(range, inserted)) {
        isProgrammaticEdit = false;
        return;
    }
    platform::TextStorage &storage = *view.textStorage();
    view.replaceCharactersInRange(range, inserted);
    if (linkID && !linkID->isEmpty() && inserted.size() > 4)
        storage.addAttribute(AttributeKey::nodeLinkID(), platform::AttributeValue(*linkID), Range(range.location + 2, inserted.size() - 4));
    view.didChangeText();
    if (platform::UndoManager *undo = view.undoManager())
        undo->setActionName(actionName);
    view.breakUndoCoalescing();

    const qsizetype caret = std::clamp<qsizetype>(range.location + inserted.size(), 0, view.string().size());
    auto *native = dynamic_cast<NativeTextView *>(&view);
    if (native)
        native->suppressAutoRevealOnce = true;
    if (platform::Window *window = view.window())
        window->makeFirstResponder(&view);
    view.setSelectedRange(Range(caret, 0));
    // The reveal this selection queues runs first and uses the flag up; when none was queued
    // (the caret already stood there), the flag must not swallow some later, unrelated reveal.
    if (native) {
        platform::MainQueue::async(QPointer<NativeTextView>(native),
                                   [](NativeTextView &shown) { shown.suppressAutoRevealOnce = false; });
    }
    isProgrammaticEdit = false;
}

} // namespace md
