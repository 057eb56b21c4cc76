// The Writing Tools stand-in: the delegate calls around a session and edits made the way the
// rewriting service makes them. Nothing here runs unless code drives it.

#include "platform/ui/TextView.h"

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/TextStorage.h"

#include <algorithm>

namespace platform {

void TextView::beginWritingToolsSession()
{
    writingToolsActive_ = true;
    writingToolsOriginal_ = std::make_unique<AttributedString>(storage_->attributedSubstring(Range(0, storage_->length())));
    if (delegate_)
        delegate_->textViewWritingToolsWillBegin(*this);
}

void TextView::endWritingToolsSession()
{
    // A second end does nothing, so cancelWritingToolsSession can still call this when the
    // delegate has already ended the session during the restoring edit. Flag and snapshot go
    // first, so the delegate hears of the end with no session active.
    if (!writingToolsActive_)
        return;
    writingToolsActive_ = false;
    writingToolsOriginal_.reset();
    if (delegate_)
        delegate_->textViewWritingToolsDidEnd(*this);
}

bool TextView::replaceCharactersAsWritingTools(Range range, const QString& text)
{
    if (!writingToolsActive_)
        return false;
    return applyWritingToolsEdit(range, AttributedString(text, typingAttributes_));
}

void TextView::cancelWritingToolsSession()
{
    if (!writingToolsActive_)
        return;
    // A copy, because the edit below calls the delegate, which could end the session and free the
    // snapshot. With "the cat sat" before and "the big dog sat" now, prefix and suffix both come
    // to 4, so "big dog" at 4 gives way to "cat".
    const AttributedString original = *writingToolsOriginal_;
    const QString& now = string();
    const QString& before = original.string();
    // Only the part that differs is put back, so text the session left alone keeps its attributes.
    const qsizetype shorter = std::min(now.size(), before.size());
    qsizetype prefix = 0;
    while (prefix < shorter && now.at(prefix) == before.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // The bound keeps the suffix from overlapping the prefix: with "aa" before and "aaa" now,
    // prefix is 2, suffix stays 0 and just the third letter is removed.
    while (suffix < shorter - prefix && now.at(now.size() - 1 - suffix) == before.at(before.size() - 1 - suffix))
        ++suffix;
    const Range changed(prefix, now.size() - prefix - suffix);
    const AttributedString restored = original.attributedSubstring(Range(prefix, before.size() - prefix - suffix));
    if (changed.length > 0 || restored.length() > 0)
        applyWritingToolsEdit(changed, restored);
    endWritingToolsSession();
}

bool TextView::applyWritingToolsEdit(Range range, const AttributedString& replacement)
{
    if (range.isNotFound() || range.location < 0 || range.end() > storage_->length())
        return false;
    // Coalescing is broken before and after, so typing on either side stays out of this edit's
    // undo step.
    breakUndoCoalescing();
    if (!shouldChangeTextInRange(range, replacement.string()))
        return false;
    replacing_ = true;
    storage_->replaceCharacters(range, replacement);
    replacing_ = false;
    anchor_ = range.location;
    setSelectedRange(Range(range.location, replacement.length()));
    didChangeText();
    breakUndoCoalescing();
    return true;
}

} // namespace platform
