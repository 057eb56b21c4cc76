#pragma once

#include "MarkdownEngine/MarkdownEditorConfiguration.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Font.h"
#include "platform/ui/TextView.h"

#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace platform {
class Pasteboard;
class ScrollView;
class TextLayoutFragment;
} // namespace platform

namespace md {

class LayoutBridge;
class PlaceholderLabelView;
class WideTableOverlay;

/// The editor's text view, carrying the state that the engine's parsing, styling and editor
/// parts share. Engine code handed a text view checks for this class and otherwise falls back
/// to the defaults.
///
/// Its frame is managed: the height is the measured text plus a bottom overscroll, never less
/// than the viewport below the header; the width is the container's or, with a reading width, a
/// fixed column centred in the container. Heights the platform asks for only trigger a measure.
class NativeTextView : public platform::TextView {
public:
    explicit NativeTextView(const QRectF& frame = {});
    ~NativeTextView() override;

    /// The measured height of the text, vertical insets included.
    double baseContentHeight = 0;
    /// The empty space currently added below the text.
    double activeBottomOverscroll = 0;
    /// Set while the view resizes itself; its frame hook then applies sizes as they come.
    bool isApplyingManagedFrameSize = false;
    /// The next measure lays out what shows first (the whole text outside a scroll view).
    bool pendingFullLayoutMeasure = false;
    /// Set while an overlay update is waiting to run.
    bool pendingWideTableOverlayUpdate = false;
    /// The next scroll-range-to-visible request does nothing (and clears this).
    bool suppressAutoRevealOnce = false;
    /// The editor's configuration; the engine's parts read it. Assign it through
    /// `setConfiguration`, which keeps the overscroll copies below in step.
    MarkdownEditorConfiguration configuration = MarkdownEditorConfiguration::defaultValue();
    double overscrollPercent = MarkdownEditorConfiguration::defaultValue().overscroll.percent;
    double maxOverscrollPoints = MarkdownEditorConfiguration::defaultValue().overscroll.maxPoints;
    double minOverscrollPoints = MarkdownEditorConfiguration::defaultValue().overscroll.minPoints;
    /// The host's paste hook, asked first on every paste.
    std::function<std::optional<QString>(platform::Pasteboard&)> onPasteImage;
    /// The editor's layout bridge; the coordinator owns it.
    std::weak_ptr<LayoutBridge> layoutBridge;
    /// The base font of body text; its line height drives the measure and the overscroll.
    platform::Font baseFont;
    /// Observation of the caret indicator's frame, from its first correction on.
    std::optional<platform::ObservationToken> caretIndicatorObservation;
    QPointer<platform::View> observedCaretIndicator;
    /// Set while the view moves the caret indicator itself.
    bool isApplyingCaretShift = false;
    /// Where the mouse went down for the current drag selection (screen coordinates).
    std::optional<QPointF> dragStartMouseScreenLoc;
    QPointer<PlaceholderLabelView> placeholderView;
    /// The overlay of each wide table, by the table's source id. Each overlay is a subview of the
    /// host view (the view's parent ownership); it leaves the map only as it leaves its superview.
    std::unordered_map<qint64, QPointer<WideTableOverlay>> wideTableOverlays;
    /// The horizontal scroll offset in points of each wide table, by source id; kept for the
    /// view's life.
    std::unordered_map<qint64, double> tableHorizontalScrollOffsets;

    /// Stores the whole configuration and copies its overscroll percent and limits.
    void setConfiguration(const MarkdownEditorConfiguration& configuration);

    // ---- Managed sizing ---------------------------------------------------------------------

    /// Measures the text and the overscroll; when either moved by more than half a point,
    /// applies the frame (at the current width when `useCurrentWidth`, else at `width`). The
    /// reason "?" first asks for a whole-document layout; other reasons only name the trigger.
    void updateManagedFrameSize(platform::ScrollView* scrollView, double width, bool useCurrentWidth,
                                const QString& reason);
    /// The height of the text with both vertical insets, at least one line (`lineHeight`) high:
    /// exact for what is laid out, estimated for the rest. Looks at the last three fragments
    /// only; `fullLayout` first lays out what shows (everything outside a scroll view).
    double measureContentHeight(bool fullLayout, double lineHeight);
    /// The empty space to keep below content of height `contentHeight` in a viewport of
    /// `viewportHeight`: none for short documents, growing to the policy's target (less one line)
    /// as the document fills the viewport.
    double bottomOverscroll(double contentHeight, double viewportHeight, double lineHeight) const;
    /// Resizes the view to the stored content height plus overscroll (at least the viewport below
    /// the header) and to `width` (the reading column's width when one is set), then restacks the
    /// container. Changes of half a point or less are left alone.
    void applyManagedFrameSize(double width);
    /// Recomputes the overscroll for the stored content height and the viewport of `scrollView`
    /// (after the header height changed); the frame follows with `applyManagedFrameSize`.
    void updateBottomOverscroll(platform::ScrollView* scrollView);
    /// With a reading width, in a container: gives the container `containerWidth` and centres
    /// the reading column in it (whole points).
    void centerForReadingWidth(double containerWidth);
    /// Whether a forward fragment walk should go on past `fragment` to lay out the band
    /// [bandTop, bandBottom]: true above the band and inside it, false below it.
    static bool fragmentNotBelowBand(const platform::TextLayoutFragment& fragment, double bandTop, double bandBottom);

    /// The base font's line height: ascender minus descender plus leading, unrounded.
    double baseLineHeight() const;

    // ---- Caret indicator -----------------------------------------------------------------------

    /// The platform's caret update, then the corrections below (the tracking on the next turn).
    void updateInsertionPointStateAndRestartTimer(bool restartFlag) override;
    /// Hides the caret for a selection and on a paragraph covered by a block image, and fits it
    /// to the text line on a paragraph whose block images are drawn with an offset.
    void adjustInsertionIndicators();
    /// Shrinks `indicator` to the text segment at the caret when it is taller.
    void fitInsertionIndicatorToLine(platform::View& indicator);
    /// Observes the current indicator's frame and moves it onto the empty line after a final
    /// line break.
    void trackInsertionIndicator();

    // ---- Mouse ----------------------------------------------------------------------------------

    /// A click on a task box ticks or unticks it; a click in a paragraph's spacing lands on the
    /// nearer line; any other press starts the platform's selection tracking with the edge
    /// auto-scroll timer running until mouse-up.
    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;
    void mouseMoved(const platform::Event& event) override;
    void mouseEntered(const platform::Event& event) override;
    /// True when the click hit a task box (also when the edit was refused); none otherwise.
    std::optional<bool> handleTaskCheckboxClick(const platform::Event& event);
    bool handleParagraphGapClick(const platform::Event& event);
    /// One auto-scroll step while a drag selection holds the pointer at the window's top or
    /// bottom edge.
    void dragAutoScrollTick();
    /// In a read-only editor: the pointing hand over links, the arrow elsewhere.
    void updateLinkHoverCursor(const platform::Event& event);
    /// Whether a link is under `point` (view coordinates).
    bool hasLink(const QPointF& point);
    /// The drag's auto-scroll timer; set from mouse-down to mouse-up.
    std::unique_ptr<platform::Timer> dragAutoScrollTimer;

    // ---- Paste --------------------------------------------------------------------------------

    /// Pastes Markdown: the host's image hook first, then plain text (bullets made list items),
    /// an HTML table as a pipe table, a copied text file's contents, else the platform's paste.
    void paste(platform::MenuItem* sender) override;
    /// Paste stays enabled for images and text files, which only this view's paste understands.
    bool validateUserInterfaceItem(platform::MenuItem& item) override;
    /// Inserts `text` in place of the selection with line feeds around it as needed to give it
    /// a line of its own.
    void insertOnOwnLine(const QString& text);
    /// The rows of every table in `html` as one pipe table (the first row the header); none
    /// without cells, for HTML past the size limit, or when a pattern runs out of time.
    static std::optional<QString> markdownTable(const QString& html);
    /// Decodes the seven common character references, each once.
    static QString decodeHTMLEntities(const QString& text);
    /// The first copied text file on the pasteboard that reads as text; only regular files up to
    /// `maxPastedFileSize` are read.
    static std::optional<QString> textFileContents(const platform::Pasteboard& pasteboard);
    /// Whether `textFileContents` has a file to read, without reading it.
    static bool hasPastableTextFile(const platform::Pasteboard& pasteboard);
    /// Lowercase path extensions of text files.
    static const QSet<QString>& textFileExtensions();
    static constexpr qint64 maxPastedFileSize = 8 * 1024 * 1024;

    void setFrameSize(const QSizeF& size) override;
    void scrollRangeToVisible(platform::Range range) override;

    // ---- Placeholder, spelling marks, appearance, marked text -------------------------------------

    /// Shows `text` in a label at the text inset while the text is empty; none removes the label.
    /// An equal text given again is not drawn again.
    void updatePlaceholder(const std::optional<platform::AttributedString>& text);
    /// The label's frame: from the text inset's corner to the trailing inset and the bottom edge
    /// (never a negative size).
    QRectF placeholderFrame() const;
    /// Hides the label exactly when there is text; touches it only when that changes.
    void updatePlaceholderVisibility();
    /// The platform's toggles, then the new choices go to the coordinator as the user's own.
    void toggleContinuousSpellChecking(platform::MenuItem* sender) override;
    void toggleGrammarChecking(platform::MenuItem* sender) override;
    void toggleAutomaticSpellingCorrection(platform::MenuItem* sender) override;
    /// Drops a mark that touches code, starts inside a formula or meets a link (wiki link, image
    /// embed); clearing always passes.
    void setSpellingState(int value, platform::Range range) override;
    /// Tells the syntax highlighter's observers, when it names a notification.
    void viewDidChangeEffectiveAppearance() override;
    /// Keeps the composing paragraph styled while the coordinator waits for the commit.
    void setMarkedText(const QString& text, platform::Range selectedRange, platform::Range replacementRange) override;

    // ---- Wide-table overlays ------------------------------------------------------------------

    /// Updates the overlays at once while there are none; otherwise queues one update for the
    /// next main-queue turn, however often it is called before then.
    void scheduleWideTableOverlayUpdate();
    /// Creates, moves and removes overlays to match the wide tables marked in the text. Removes
    /// them all when the text system or the layout bridge is gone or no table is marked; leaves
    /// them alone while the text container has no usable width.
    virtual void updateWideTableOverlays();
    /// Creates or updates the overlay of the marked run at `range` whose source id is `value`.
    void updateWideTableOverlay(const platform::AttributeValue& value, platform::Range range);
    /// Restyles, through the coordinator, every distinct range marked as a wide table's full
    /// range; nothing without a text storage or the engine's coordinator as delegate.
    void restyleScrollableBlocks();
    /// With a reading width, moves every overlay down by `dy`; otherwise nothing.
    void shiftWideTableOverlays(double dy);
    /// With a reading width, spans every overlay over the host's width again and moves its left
    /// inset by `dx` (never below 0); otherwise nothing.
    void adjustWideTableOverlaysForWidthChange(double dx);
    /// Removes every overlay from its superview and forgets it; the remembered offsets stay.
    void removeAllWideTableOverlays();

protected:
    bool sizeToFitManaged() override;
    void autoscrollDuringDrag(const QPointF& point) override;

private:
    double headerHeight() const;
    QPointF containerPoint(const platform::Event& event) const;
    void endDragAutoScroll();
    /// Inserts `text` normalised and quote-prefixed; false when it normalises to nothing.
    bool insertNormalizedPaste(const QString& text);
    enum class SpellingSwitch { continuousSpellChecking, grammarChecking, automaticSpellingCorrection };
    /// Hands a menu toggle of `toggled` to the engine's coordinator, if it is the delegate.
    void reportSpellingToggle(SpellingSwitch toggled);
    bool spellingMarkIsSuppressed(platform::Range range);
};

} // namespace md
