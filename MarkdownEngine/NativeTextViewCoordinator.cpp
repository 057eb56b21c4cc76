#include "MarkdownEngine/NativeTextViewCoordinator.h"

namespace md {

bool NativeTextViewCoordinator::textViewShouldChangeTextInRange(platform::TextView &textView, platform::Range range,
                                                               const std::optional<QString> &replacement)
{
    if (isProgrammaticEdit)
        return true;
    return platform::TextViewDelegate::textViewShouldChangeTextInRange(textView, range, replacement);
}

} // namespace md
