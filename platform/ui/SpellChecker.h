#pragma once

// The checker a text view asks for misspelled words. The layer has no dictionary of its own: a
// text view checks nothing until one is installed (a tool or a test installs one).

#include "platform/foundation/Range.h"

#include <QString>

#include <vector>

namespace platform {

class SpellChecker {
public:
    virtual ~SpellChecker() = default;
    /// The ranges of the misspelled words of `text` that lie in `range`, in text order.
    virtual std::vector<Range> misspelledRanges(const QString& text, Range range) const = 0;
};

} // namespace platform
