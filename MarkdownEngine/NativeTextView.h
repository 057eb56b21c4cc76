#pragma once

#include "MarkdownEngine/MarkdownEditorConfiguration.h"
#include "platform/graphics/Font.h"
#include "platform/ui/TextView.h"

#include <QtGlobal>

#include <memory>
#include <unordered_map>

namespace md {

class LayoutBridge;
class WideTableOverlay;

/// The editor's text view, carrying the state that the engine's parsing, styling and editor
/// parts share. Engine code handed a text view checks for this class and otherwise falls back
/// to the defaults.
class NativeTextView : public platform::TextView {
public:
    explicit NativeTextView(const QRectF &frame = {});
    ~NativeTextView() override;

    /// The editor's configuration; the engine's parts read it and never write it.
    MarkdownEditorConfiguration configuration = MarkdownEditorConfiguration::defaultValue();
    /// The base font of body text.
    platform::Font baseFont;
    /// The editor's layout bridge; the coordinator owns it.
    std::weak_ptr<LayoutBridge> layoutBridge;
    /// The overlay of each wide table, by the table's source id.
    std::unordered_map<qint64, std::shared_ptr<WideTableOverlay>> wideTableOverlays;
    /// The horizontal scroll offset in points of each wide table, by source id; kept for the
    /// view's life.
    std::unordered_map<qint64, double> tableHorizontalScrollOffsets;
    /// Set while an overlay update is waiting to run.
    bool pendingWideTableOverlayUpdate = false;
};

} // namespace md
