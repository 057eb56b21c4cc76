/*
 * Reads a paragraph's text from the content storage on each call through the element's current
 * range, so results follow later edits; both methods return an empty value when the content
 * storage or its text storage is absent.
 */
#include "platform/text/TextElement.h"

#include "platform/foundation/TextStorage.h"
#include "platform/text/TextContentStorage.h"

namespace platform {

AttributedString TextParagraph::attributedString() const
{
    const TextContentStorage* storage = textContentManager();
    if (!storage || !storage->textStorage())
        return AttributedString();
    return storage->textStorage()->attributedSubstring(elementRange().documentRange());
}

QString TextParagraph::string() const
{
    const TextContentStorage* storage = textContentManager();
    if (!storage || !storage->textStorage())
        return QString();
    const Range range = elementRange().documentRange();
    return storage->textStorage()->string().mid(range.location, range.length);
}

} // namespace platform
