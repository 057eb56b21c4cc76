#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/ObserverList.h"

namespace platform {

/// What one editing batch changed: the kinds of change, the changed span in the new text and
/// the change in the text's length.
struct TextStorageEdit {
    AttributedString::EditActions actions;
    Range editedRange = Range::none();
    qsizetype changeInLength = 0;

    bool editedCharacters() const { return actions.testFlag(AttributedString::editedCharacters); }
    friend bool operator==(const TextStorageEdit&, const TextStorageEdit&) = default;
};

/// An attributed string that reports its changes. Changes are grouped in editing batches
/// (beginEditing/endEditing, nestable; a change outside a batch is a batch of its own). When
/// the outermost batch ends, observers hear once about everything it changed; a batch that
/// changed nothing is not reported.
class TextStorage : public AttributedString {
public:
    using Observer = std::function<void(TextStorage&, const TextStorageEdit&)>;

    TextStorage() = default;
    explicit TextStorage(const QString& text, const Attributes& attributes = {}) : AttributedString(text, attributes) {}
    TextStorage(const TextStorage&) = delete;
    TextStorage& operator=(const TextStorage&) = delete;

    void beginEditing();
    /// Ends a batch; ending the outermost one reports it. Unbalanced calls are ignored.
    void endEditing();
    /// True inside a batch.
    bool isEditing() const { return depth > 0; }
    /// True while observers are hearing about a batch.
    bool isProcessingEditing() const { return processing; }

    /// The changes recorded so far in the current batch (or the one being reported).
    TextStorageEdit pendingEdit() const { return pending; }
    /// The last batch that was reported, kept after it ended (empty before the first one), so
    /// that code running after an edit can still ask what it changed.
    TextStorageEdit lastEdit() const { return last; }
    /// How many batches have been reported: when it grew by one since a moment, `lastEdit` holds
    /// everything that changed since then.
    quint64 editCount() const { return reported; }

    /// Editing observers hear first, in registration order; they may change the storage, and
    /// what they change joins the batch that layout observers then hear about.
    ObserverToken addEditingObserver(Observer observer) { return editingObservers.add(std::move(observer)); }
    /// Layout observers hear last, with the whole batch. A change they make is reported as a
    /// batch of its own once they have all heard.
    ObserverToken addLayoutObserver(Observer observer) { return layoutObservers.add(std::move(observer)); }

protected:
    void didEdit(EditActions actions, Range range, qsizetype changeInLength) override;

private:
    void processEditing();

    int depth = 0;
    bool processing = false;
    bool deliveringToLayout = false;
    TextStorageEdit pending;
    TextStorageEdit deferred;
    TextStorageEdit last;
    quint64 reported = 0;
    ObserverList<TextStorage&, const TextStorageEdit&> editingObservers;
    ObserverList<TextStorage&, const TextStorageEdit&> layoutObservers;
};

/// Everything a text storage reported since a moment, folded into one edit: a range of the
/// current text that covers every changed character and attribute, and the change in length.
/// For work that is redone after edits and wants to redo only what they touched.
class TextStorageChanges {
public:
    /// Hears `storage` from now on (afresh when it heard another one), with nothing changed yet.
    void restart(TextStorage& storage);
    /// Whether the record is `storage`'s: false for another storage, and once the one heard is gone.
    bool isHearing(const TextStorage& storage) const { return heard == &storage && !record.expired(); }
    /// The changes since `restart` (an empty record: none). Meaningful only while hearing.
    TextStorageEdit changes() const;

private:
    const TextStorage* heard = nullptr;
    std::weak_ptr<TextStorageEdit> record; // owned by the storage's observer: expires with it
    ObserverToken observation;
};

/// Folds a change (`range` in the new text, `changeInLength`) into an earlier edit of the same
/// batch, mapping the earlier range through the change, and answers the union.
TextStorageEdit mergedEdit(const TextStorageEdit& earlier, AttributedString::EditActions actions, Range range,
                           qsizetype changeInLength);

} // namespace platform
