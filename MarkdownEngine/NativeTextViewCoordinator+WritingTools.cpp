/*
 * Carries a Writing Tools session from start to end. Beginning one records the document, the
 * selection and an undo observer, and starts a timed search for the tool's panel, whose first
 * position is kept so the panel can be put back there. While isWritingToolsActive is set,
 * selection passes are skipped and text changes are not written to the binding. Ending the session
 * settles which text counts, converts it to its stored form and queues a single write to the
 * binding.
 */
#include "MarkdownEngine/NativeTextViewCoordinator.h"

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TextStorage.h"
#include "platform/ui/UndoManager.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace md {

using platform::Range;

namespace {

// Twenty tries 50 ms apart give the panel about one second to appear.
constexpr int panelSearchTries = 20;
constexpr std::chrono::milliseconds panelSearchInterval(50);

} // namespace

void NativeTextViewCoordinator::textViewWritingToolsWillBegin(platform::TextView &view)
{
    beginWritingToolsSession(view);
}

void NativeTextViewCoordinator::textViewWritingToolsDidEnd(platform::TextView &view)
{
    endWritingToolsSession(view);
}

void NativeTextViewCoordinator::beginWritingToolsSession(platform::TextView &view)
{
    const Range selection = view.selectedRange();
    // Has to be set before the search below starts, which gives up at once when no session is
    // active.
    isWritingToolsActive = true;
    wtStartDocumentId = documentId;
    wtChildWindow = {};
    wtInitialChildOrigin.reset();
    // A bare caret is stored as no selection, which textDidChange takes as a rewrite when it
    // settles the mode.
    wtInitialSelectionRange = selection.length >= 1 ? std::optional<Range>(selection) : std::nullopt;
    wtDetectedMode = WTMode::unknown;
    wtUndoneDuringSession = false;
    wtPostUndoSnapshot.reset();
    observeUndoDuringWritingTools(view.undoManager());
    pollForWritingToolsPanel(view, panelSearchTries);
}

// A second call finds the flag cleared and does nothing. Panel and observers are released before
// the document check, so a switch of document still ends the session.
void NativeTextViewCoordinator::endWritingToolsSession(platform::TextView &view)
{
    if (!isWritingToolsActive)
        return;
    isWritingToolsActive = false;
    wtChildWindow = {};
    wtInitialChildOrigin.reset();
    removeWritingToolsUndoObservers();
    // The session's text belongs to the document it began on; another one's binding must not get it.
    const std::optional<QString> startDocument = std::exchange(wtStartDocumentId, std::nullopt);
    if (startDocument && documentId != startDocument)
        return;

    // After an undo in the session the text captured then wins over what the view shows now, and
    // the view is formatted anew from it below.
    const bool restored = wtUndoneDuringSession && wtPostUndoSnapshot;
    const QString shown = restored ? *wtPostUndoSnapshot : view.string();
    wtUndoneDuringSession = false;
    wtPostUndoSnapshot.reset();
    // Link ids are read from the storage only while it holds this very text; otherwise they come
    // from the metadata, which carries each id only to where its link provably went.
    const platform::TextStorage *storage = view.textStorage();
    if (storage && storage->string() != shown)
        storage = nullptr;
    WikiLinkService::Conversion stored = WikiLinkService::storageText(shown, storage, wikiLinkMetadata);
    wikiLinkMetadata = std::move(stored.metadata);
    if (restored)
        applyFullFormatting(view, stored.text, false);

    // Written even when nothing changed, so the host hears once that the session is over. A
    // switch of document, or a host text the editor has shown since, wins over it: writing the
    // session's text then would leave the binding and the view apart.
    const std::optional<QString> madeFor = documentId;
    const QString basedOn = lastSyncedText;
    platform::MainQueue::async(weak_from_this(), [madeFor, basedOn, storedText = std::move(stored.text)](
                                                     NativeTextViewCoordinator &self) {
        if (self.documentId != madeFor || self.lastSyncedText != basedOn)
            return;
        // Set before the binding is written, so anything that write sets off already finds the two
        // in agreement.
        self.lastSyncedText = storedText;
        if (self.text)
            self.text->set(storedText);
    });
}

// Drops earlier observers first, so a session begun twice does not listen twice. The callback
// holds the coordinator weakly, so observing does not keep it alive.
void NativeTextViewCoordinator::observeUndoDuringWritingTools(platform::UndoManager *undoManager)
{
    removeWritingToolsUndoObservers();
    if (!undoManager)
        return;
    std::weak_ptr<NativeTextViewCoordinator> weakSelf = weak_from_this();
    wtUndoObserverTokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        platform::UndoManager::didUndoChangeNotification, undoManager, [weakSelf](const platform::Notification &) {
            const auto self = weakSelf.lock();
            if (!self || !self->textView || !self->isWritingToolsActive)
                return;
            self->wtUndoneDuringSession = true;
            // Overwritten at each undo, so the text after the last one is what remains.
            self->wtPostUndoSnapshot = self->textView->string();
        }));
}

void NativeTextViewCoordinator::removeWritingToolsUndoObservers()
{
    for (platform::ObserverToken &token : wtUndoObserverTokens)
        token.reset();
    wtUndoObserverTokens.clear();
}

// Waits before it looks, so the first search comes after one interval. Each miss schedules the
// next with one try fewer: 20 leads to 20 searches, and the call with 0 returns. It also stops
// once the session ends or the coordinator or view is gone.
void NativeTextViewCoordinator::pollForWritingToolsPanel(platform::TextView &view, int remaining)
{
    if (remaining < 1 || !isWritingToolsActive)
        return;
    std::weak_ptr<NativeTextViewCoordinator> weakSelf = weak_from_this();
    QPointer<platform::TextView> searched(&view);
    platform::MainQueue::asyncAfter(panelSearchInterval, [weakSelf, searched, remaining] {
        const auto self = weakSelf.lock();
        if (!self || !searched || !self->isWritingToolsActive)
            return;
        self->findWritingToolsPanel(*searched);
        if (!self->wtChildWindow)
            self->pollForWritingToolsPanel(*searched, remaining - 1);
    });
}

void NativeTextViewCoordinator::findWritingToolsPanel(platform::TextView &view)
{
    if (wtChildWindow)
        return;
    const platform::Window *window = view.window();
    if (!window)
        return;
    // Takes the first visible child window for the panel and notes its origin as the place to hold
    // it at.
    for (platform::Window *child : window->childWindows()) {
        if (child && child->isVisible()) {
            wtChildWindow = child;
            const QRectF frame = child->frame();
            wtInitialChildOrigin = QPointF(frame.x(), frame.y());
            return;
        }
    }
}

// Does nothing until a panel has been found, as the origin is recorded along with it.
void NativeTextViewCoordinator::keepWritingToolsPanelInPlace()
{
    if (!isWritingToolsActive || !wtInitialChildOrigin)
        return;
    platform::Window *panel = wtChildWindow.get();
    if (!panel)
        return;
    const QRectF frame = panel->frame();
    const QPointF origin = *wtInitialChildOrigin;
    // Shifts of up to half a unit are let be: from an origin of 100, a panel at 100.4 stays and
    // one at 101 goes back. The current size is kept, so the panel can still grow or shrink.
    if (std::abs(frame.x() - origin.x()) > 0.5 || std::abs(frame.y() - origin.y()) > 0.5)
        panel->setFrame(QRectF(origin, frame.size()), false);
}

} // namespace md
