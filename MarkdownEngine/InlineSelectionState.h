#pragma once

// What the caret is in, as the editor reports it to its host: a wiki link or an image embed.

#include "platform/foundation/Range.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <optional>

namespace md {

enum class InlineSelectionKind {
    wikiLink,
    imageEmbed,
};

/// One wiki link or image embed under the caret.
struct WikiLinkSelection {
    /// The whole token as shown, markers included (shown-text offsets).
    platform::Range displayRange;
    /// The same link in the stored text; absent for an image embed and for a link whose
    /// stored place is not known.
    std::optional<platform::Range> storageRange;
    /// The shown text of `displayRange` when it was reported.
    QString placeholder;
};

/// A report of what the caret is in.
struct InlineSelectionState {
    InlineSelectionKind kind = InlineSelectionKind::wikiLink;
    WikiLinkSelection selection;
};

/// Feeds the case's index (0 for a wiki link, 1 for an image embed) to the hasher.
inline size_t qHash(InlineSelectionKind kind, size_t seed = 0) { return ::qHash(int(kind), seed); }

} // namespace md

template <>
struct std::hash<md::InlineSelectionKind> {
    size_t operator()(md::InlineSelectionKind kind) const noexcept { return std::hash<int>{}(int(kind)); }
};
