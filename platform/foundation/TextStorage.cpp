/*
 * Folds the changes of a batch into one pending edit and, when the outermost batch ends, reports
 * it to the editing observers and then to the layout observers. Before each fold the earlier range
 * is mapped to the offsets of the new text. The change recorder at the end folds whole batches in
 * the same way.
 */
#include "platform/foundation/TextStorage.h"

namespace platform {

TextStorageEdit mergedEdit(const TextStorageEdit& earlier, AttributedString::EditActions actions, Range range,
                           qsizetype changeInLength)
{
    TextStorageEdit out;
    out.actions = earlier.actions | actions;
    out.changeInLength = earlier.changeInLength + changeInLength;
    if (earlier.editedRange.isNotFound()) {
        out.editedRange = range;
        return out;
    }
    // The change replaced old [a, b) by new [a, a + n); map the earlier range through it.
    const qsizetype a = range.location;
    const qsizetype n = range.length;
    // Replacing old [2, 4) by 5 units gives a = 2, n = 5, a change of 3 and so b = 4; an earlier
    // [5, 8) then becomes [8, 11) before the union with [2, 7).
    const qsizetype b = a + n - changeInLength;
    auto map = [&](qsizetype p, bool isEnd) {
        if (p <= a)
            return p;
        if (p >= b)
            return p + changeInLength;
        // An offset inside the replaced text no longer exists, so the range widens to the whole
        // replacement.
        return isEnd ? a + n : a;
    };
    const qsizetype s = map(earlier.editedRange.location, false);
    const qsizetype e = std::max(s, map(earlier.editedRange.end(), true));
    out.editedRange = Range(s, e - s).unionWith(range);
    return out;
}

void TextStorage::beginEditing()
{
    ++depth;
}

void TextStorage::endEditing()
{
    if (depth == 0)
        return;
    // While a report is running, its loop picks up the new changes, so it is not entered again.
    if (--depth == 0 && !processing)
        processEditing();
}

void TextStorage::didEdit(EditActions actions, Range range, qsizetype changeInLength)
{
    // Layout observers are hearing a finished batch; their own changes wait for the next round of
    // the loop.
    if (deliveringToLayout) {
        deferred = mergedEdit(deferred, actions, range, changeInLength);
        return;
    }
    pending = mergedEdit(pending, actions, range, changeInLength);
    if (depth == 0 && !processing)
        processEditing();
}

void TextStorage::processEditing()
{
    while (!pending.editedRange.isNotFound()) {
        processing = true;
        const TextStorageEdit first = pending;
        editingObservers.notify(*this, first);
        // Read again, since editing observers may have added to `pending` through didEdit.
        const TextStorageEdit whole = pending;
        last = whole;
        ++reported;
        deliveringToLayout = true;
        layoutObservers.notify(*this, whole);
        deliveringToLayout = false;
        processing = false;
        pending = deferred;
        deferred = TextStorageEdit{};
    }
    pending = TextStorageEdit{};
}

void TextStorageChanges::restart(TextStorage& storage)
{
    // The address alone is not enough: a new storage may reuse that of a destroyed one, but the
    // record has then expired.
    if (const std::shared_ptr<TextStorageEdit> kept = record.lock(); kept && heard == &storage) {
        *kept = TextStorageEdit {};
        return;
    }
    auto fresh = std::make_shared<TextStorageEdit>();
    // The lambda holds the only lasting owner of the record, which ties its life to the observer.
    observation = storage.addLayoutObserver([fresh](TextStorage&, const TextStorageEdit& edit) {
        *fresh = mergedEdit(*fresh, edit.actions, edit.editedRange, edit.changeInLength);
    });
    record = fresh;
    heard = &storage;
}

TextStorageEdit TextStorageChanges::changes() const
{
    const std::shared_ptr<TextStorageEdit> kept = record.lock();
    return kept ? *kept : TextStorageEdit {};
}

} // namespace platform
