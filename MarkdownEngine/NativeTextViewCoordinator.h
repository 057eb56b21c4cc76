#pragma once

#include "MarkdownEngine/WikiLinkService.h"
#include "platform/ui/TextView.h"

namespace md {

/// The editor text view's delegate. The typing assistant marks its own edits through
/// `isProgrammaticEdit`, so that they pass unexamined.
class NativeTextViewCoordinator : public platform::TextViewDelegate {
public:
    /// True only around the engine's own edits.
    bool isProgrammaticEdit = false;
    /// The id and stored range of each shown wiki link, replaced by each conversion.
    WikiLinkService::Metadata wikiLinkMetadata;

    /// Lets the engine's own edits through at once.
    bool textViewShouldChangeTextInRange(platform::TextView &textView, platform::Range range,
                                         const std::optional<QString> &replacement) override;
};

} // namespace md
