#pragma once

#include "platform/foundation/ObserverList.h"
#include "platform/text/ParagraphIndex.h"
#include "platform/text/TextLocation.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class TextElement;
class TextLayoutManager;
class TextParagraph;
class TextStorage;

/// The text system's view of a TextStorage: the document as paragraph elements, and the
/// conversion between offsets and locations. It follows the storage's editing batches and tells
/// its layout managers which paragraphs an edit touched, so that only those are laid out again.
class TextContentStorage {
public:
    TextContentStorage();
    ~TextContentStorage();
    TextContentStorage(const TextContentStorage&) = delete;
    TextContentStorage& operator=(const TextContentStorage&) = delete;

    /// The storage whose text this presents (null when none is set).
    TextStorage* textStorage() const { return storage_.get(); }
    const std::shared_ptr<TextStorage>& textStoragePointer() const { return storage_; }
    /// Presents `storage` (may be null); every layout manager lays the new text out from scratch.
    void setTextStorage(std::shared_ptr<TextStorage> storage);

    /// From the start of the document to its end.
    TextRange documentRange() const;
    /// The location `offset` code units from `location`; nothing outside the document.
    std::optional<TextLocation> locationFromLocation(TextLocation location, qsizetype offset) const;
    /// The code units from `from` to `to` (negative when `to` comes first); Range::notFound when
    /// either lies outside the document.
    qsizetype offsetFromLocation(TextLocation from, TextLocation to) const;

    /// The paragraph element holding `location` (the last one for the document end).
    std::shared_ptr<TextElement> textElementForLocation(TextLocation location);
    /// Walks the paragraph elements from the one holding `location` (the start when absent),
    /// forwards or backwards, until `block` returns false. Returns the location it ended at.
    std::optional<TextLocation> enumerateTextElements(std::optional<TextLocation> location, bool reverse,
                                                      const std::function<bool(TextElement&)>& block);

    /// Adds a layout manager (not owned) that lays out this storage's text.
    void addTextLayoutManager(TextLayoutManager* manager);
    void removeTextLayoutManager(TextLayoutManager* manager);
    const std::vector<TextLayoutManager*>& textLayoutManagers() const { return layoutManagers_; }
    TextLayoutManager* primaryTextLayoutManager() const
    {
        return layoutManagers_.empty() ? nullptr : layoutManagers_.front();
    }

    /// Follows one edit of the storage: `editedRange` (new text) replaced editedRange.length - delta
    /// code units; when only attributes changed, delta is 0 and `charactersChanged` false.
    void processEditing(Range editedRange, qsizetype delta, bool charactersChanged);

    // The paragraph index the layout managers lay out by.
    const ParagraphIndex& paragraphs() const { return paragraphs_; }
    std::shared_ptr<TextElement> paragraphElement(qsizetype index);
    /// Whether the document's last paragraph ends with a terminator (or the document is empty),
    /// so that an extra line fragment follows it.
    bool hasExtraLineFragment() const;

private:
    void rebuild();

    std::shared_ptr<TextStorage> storage_;
    ParagraphIndex paragraphs_;
    std::vector<std::shared_ptr<TextParagraph>> elements_;
    std::vector<TextLayoutManager*> layoutManagers_;
    ObserverToken storageObservation_;
};

} // namespace platform
