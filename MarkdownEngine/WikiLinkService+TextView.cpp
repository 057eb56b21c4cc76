// The one conversion that needs a text view, kept apart so that the conversions themselves
// depend on nothing but the text and its storage.

#include "MarkdownEngine/WikiLinkService.h"

#include "platform/foundation/AttributeValue.h"
#include "platform/ui/TextView.h"

namespace md::WikiLinkService {

std::optional<QString> linkID(const platform::AttributeValue &clickedLink, const platform::TextView &textView,
                              qsizetype index)
{
    return linkID(clickedLink, textView.textStorage(), index);
}

} // namespace md::WikiLinkService
