#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/text/ParagraphLayout.h"

#include <vector>

namespace platform {

struct ParagraphStyle;

/// The look that `attributes` give a run: font, colours, kern, underline and strikethrough.
/// Missing keys take the defaults (the system font at 12 points, the text colour).
TextRunStyle textRunStyle(const Attributes& attributes);
/// The layout settings of a paragraph style.
ParagraphMetrics paragraphMetrics(const ParagraphStyle& style);
/// The runs of the paragraph at `paragraph` of `text` (offsets from the paragraph start, equal
/// neighbours joined) and its settings, taken from the style at its first character. Runs that
/// carry a link draw with `linkAttributes` laid over their own (when given and not empty).
void styleParagraph(const AttributedString& text, Range paragraph, std::vector<StyledRun>& runs,
                    ParagraphMetrics& metrics, const Attributes* linkAttributes = nullptr);

} // namespace platform
