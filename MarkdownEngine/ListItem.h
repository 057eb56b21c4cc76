#pragma once

#include "MarkdownEngine/InlineNode.h"
#include "platform/foundation/Range.h"

#include <optional>
#include <vector>

namespace md {

/// One line of a list block: its marker, an optional task box and the inline nodes of its text.
/// Nesting is not built into the tree; it shows in `indent`.
struct ListItem {
    /// The whole line, its terminator included.
    platform::Range range;
    /// The bullet, or the number with the "." or ")" after it.
    platform::Range marker;
    bool ordered = false;
    /// The value of the leading ASCII digits of an ordered item; none for a bullet.
    std::optional<int> number;
    /// The three units "[ ]", "[x]" or "[X]" of a task box.
    std::optional<platform::Range> checkbox;
    bool checked = false;
    /// Spaces and tabs before the marker, each counting 1.
    int indent = 0;
    /// The text after the marker, the separating space and the box, without the line break.
    platform::Range contentRange;
    std::vector<InlineNode> inlines;

    friend bool operator==(const ListItem &, const ListItem &) = default;
};

} // namespace md
