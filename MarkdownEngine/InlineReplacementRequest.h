#pragma once

#include "MarkdownEngine/InlineSelectionState.h"
#include "platform/foundation/UUID.h"

#include <QString>

namespace md {

/// A host's answer to a reported inline selection: replace the selection's shown range with
/// new text. Only hosts build these; the editor applies each id at most once and only to the
/// document it names.
struct InlineReplacementRequest {
    platform::UUID id;
    QString documentId;
    /// The selection being answered; only its `displayRange` is read.
    WikiLinkSelection selection;
    /// The new text in stored form: a wiki link with its id, or an image embed.
    QString storageFragment;
    /// True for an image embed, false for a wiki link.
    bool isImageEmbedMode = false;
};

} // namespace md
