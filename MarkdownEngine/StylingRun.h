#pragma once

#include "platform/foundation/AttributeValue.h"
#include "platform/foundation/Range.h"

#include <vector>

namespace md {

/// One styling instruction: attributes for a range of the whole document (UTF-16 offsets).
/// Passes hand back ordered lists of runs; where two runs set the same attribute on the same
/// character, the later one wins.
struct StylingRun {
    platform::Range range;
    platform::Attributes attributes;
};

using StylingRuns = std::vector<StylingRun>;

} // namespace md
