#pragma once

#include "platform/text/TextLocation.h"

#include <vector>

namespace platform {

enum class TextSelectionAffinity { upstream, downstream };
enum class TextSelectionGranularity { character, word, paragraph, line, sentence };

/// One selection of a text view: one or more ranges (empty for a caret), with the side a caret at
/// a soft line end belongs to and the unit the user selects by.
struct TextSelection {
    std::vector<TextRange> textRanges;
    TextSelectionAffinity affinity = TextSelectionAffinity::downstream;
    TextSelectionGranularity granularity = TextSelectionGranularity::character;
    bool isTransient = false;

    TextSelection() = default;
    TextSelection(std::vector<TextRange> ranges, TextSelectionAffinity affinity = TextSelectionAffinity::downstream,
                  TextSelectionGranularity granularity = TextSelectionGranularity::character)
        : textRanges(std::move(ranges)), affinity(affinity), granularity(granularity)
    {
    }

    friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

} // namespace platform
