#include "platform/ui/TextView.h"

#include "platform/foundation/TextStorage.h"
#include "platform/ui/SpellChecker.h"

#include <algorithm>

namespace platform {

void TextView::checkSpellingInRange(Range range)
{
    if (!spellChecker_ || range.isNotFound())
        return;
    // A copy (shared, not duplicated): a subclass's filter may read the text while marks are set.
    const QString text = string();
    const qsizetype from = std::min(range.location, text.size());
    const Range checked(from, std::min(range.length, text.size() - from));
    setSpellingState(0, checked);
    for (const Range& word : spellChecker_->misspelledRanges(text, checked)) {
        if (!word.isNotFound() && word.length > 0)
            setSpellingState(spellingStateSpellingFlag, word);
    }
}

} // namespace platform
