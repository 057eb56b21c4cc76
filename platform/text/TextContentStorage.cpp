/*
 * Keeps a paragraph index over a storage's text, with a lazily made element per paragraph, and
 * passes edits on to the attached layout managers. setTextStorage subscribes to the storage, whose
 * edits then arrive in processEditing. When characters change, that method updates the index
 * first, then the elements, then the managers. elements_ has one slot for each indexed paragraph,
 * so the two must change together. Managers are raw pointers that are told to detach when they are
 * removed or this object dies.
 */
#include "platform/text/TextContentStorage.h"

#include "platform/foundation/TextStorage.h"
#include "platform/text/TextElement.h"
#include "platform/text/TextLayoutManager.h"

#include <algorithm>

namespace platform {

TextContentStorage::TextContentStorage() { rebuild(); }

TextContentStorage::~TextContentStorage()
{
    for (TextLayoutManager* manager : layoutManagers_)
        manager->detach();
    // Others may still hold these elements. With a null storage they return empty text instead of
    // reaching into a destroyed object.
    for (const auto& element : elements_) {
        if (element)
            element->storage_ = nullptr;
    }
}

void TextContentStorage::setTextStorage(std::shared_ptr<TextStorage> storage)
{
    // The old subscription ends before the storage is swapped, so edits of the previous text no
    // longer arrive here.
    storageObservation_.reset();
    storage_ = std::move(storage);
    if (storage_) {
        storageObservation_ = storage_->addLayoutObserver([this](TextStorage&, const TextStorageEdit& edit) {
            processEditing(edit.editedRange, edit.changeInLength, edit.editedCharacters());
        });
    }
    // The index has to describe the new text before the managers reset their slots, since they lay
    // out by it.
    rebuild();
    for (TextLayoutManager* manager : layoutManagers_) {
        manager->resetSlots();
        manager->notifyInvalidation();
    }
}

void TextContentStorage::rebuild()
{
    for (const auto& element : elements_) {
        if (element)
            element->storage_ = nullptr;
    }
    paragraphs_.reset(storage_ ? storage_->string() : QString());
    // The slots start out null; paragraphElement fills one when it is first asked for.
    elements_.assign(size_t(paragraphs_.count()), nullptr);
}

TextRange TextContentStorage::documentRange() const
{
    return *TextRange::make(TextLocation(0), TextLocation(paragraphs_.textLength()));
}

std::optional<TextLocation> TextContentStorage::locationFromLocation(TextLocation location, qsizetype offset) const
{
    const qsizetype length = paragraphs_.textLength();
    if (location.offset() < 0 || location.offset() > length)
        return std::nullopt;
    // Offsets are counted without overflow: a request far outside the text has no location.
    if (offset > length - location.offset() || offset < -location.offset())
        return std::nullopt;
    // In a text of 10 code units, location 4 accepts offsets from -4 to 6, which lead to 0 and 10.
    // Both ends of the document are valid locations.
    return TextLocation(location.offset() + offset);
}

qsizetype TextContentStorage::offsetFromLocation(TextLocation from, TextLocation to) const
{
    const qsizetype length = paragraphs_.textLength();
    if (from.offset() < 0 || from.offset() > length || to.offset() < 0 || to.offset() > length)
        return Range::notFound;
    return to.offset() - from.offset();
}

std::shared_ptr<TextElement> TextContentStorage::paragraphElement(qsizetype index)
{
    if (index < 0 || index >= paragraphs_.count())
        return nullptr;
    auto& element = elements_[size_t(index)];
    // Once made, the element stays in its slot, so later requests return the same object until an
    // edit replaces the paragraph.
    if (!element) {
        const Range range = paragraphs_.paragraphRange(index);
        element = std::make_shared<TextParagraph>(
            this, *TextRange::make(TextLocation(range.location), TextLocation(range.end())));
    }
    return element;
}

std::shared_ptr<TextElement> TextContentStorage::textElementForLocation(TextLocation location)
{
    if (location.offset() < 0 || location.offset() > paragraphs_.textLength())
        return nullptr;
    return paragraphElement(paragraphs_.paragraphIndexForOffset(location.offset()));
}

std::optional<TextLocation> TextContentStorage::enumerateTextElements(std::optional<TextLocation> location,
                                                                      bool reverse,
                                                                      const std::function<bool(TextElement&)>& block)
{
    const qsizetype count = paragraphs_.count();
    qsizetype index = 0;
    if (location) {
        if (location->offset() < 0 || location->offset() > paragraphs_.textLength())
            return std::nullopt;
        index = paragraphs_.paragraphIndexForOffset(location->offset());
    } else if (reverse) {
        // Without a location, a backward walk begins at the last paragraph.
        index = count - 1;
    }
    std::optional<TextLocation> last;
    for (; index >= 0 && index < count; index += reverse ? -1 : 1) {
        const std::shared_ptr<TextElement> element = paragraphElement(index);
        // Recorded before the block runs, so the paragraph it stops at counts as visited. With
        // paragraphs 0 to 5 and 5 to 9, stopping at the first one going forwards returns 5.
        last = reverse ? element->elementRange().location() : element->elementRange().endLocation();
        if (!block(*element))
            break;
    }
    return last;
}

void TextContentStorage::addTextLayoutManager(TextLayoutManager* manager)
{
    if (!manager || std::find(layoutManagers_.begin(), layoutManagers_.end(), manager) != layoutManagers_.end())
        return;
    // A manager serves one content storage at a time, so it leaves the old one, which detaches it,
    // before it is attached here.
    if (manager->textContentManager())
        manager->textContentManager()->removeTextLayoutManager(manager);
    layoutManagers_.push_back(manager);
    manager->attach(this);
}

void TextContentStorage::removeTextLayoutManager(TextLayoutManager* manager)
{
    auto it = std::find(layoutManagers_.begin(), layoutManagers_.end(), manager);
    if (it == layoutManagers_.end())
        return;
    layoutManagers_.erase(it);
    manager->detach();
}

bool TextContentStorage::hasExtraLineFragment() const
{
    const qsizetype length = paragraphs_.textLength();
    if (length == 0)
        return true;
    // length - 1 is a valid index because the empty document has already returned.
    return storage_ && ParagraphIndex::isTerminatorAt(storage_->string(), length - 1);
}

void TextContentStorage::processEditing(Range editedRange, qsizetype delta, bool charactersChanged)
{
    if (!storage_ || editedRange.isNotFound())
        return;
    const QString& text = storage_->string();
    // When only attributes changed, paragraph boundaries stay put, so the index and the elements
    // are left alone and the managers just restyle.
    if (!charactersChanged && delta == 0) {
        if (editedRange.length == 0)
            return;
        const qsizetype first = paragraphs_.paragraphIndexForOffset(editedRange.location);
        // The end is exclusive, so the last changed character is at end - 1. With paragraphs 0 to
        // 5 and 5 to 9, restyling 0 to 5 touches only the first; looking up 5 would draw in the
        // second.
        const qsizetype last = paragraphs_.paragraphIndexForOffset(std::max<qsizetype>(editedRange.end() - 1, 0));
        for (TextLayoutManager* manager : layoutManagers_)
            manager->paragraphsRestyled(first, last);
        // A separate loop, here and at the end of this method: all managers have taken in the
        // change before the first is notified, so whatever reacts finds none of them out of date.
        for (TextLayoutManager* manager : layoutManagers_)
            manager->notifyInvalidation();
        return;
    }

    const ParagraphIndex::Change change = paragraphs_.update(text, editedRange, delta);

    // Elements of the replaced paragraphs are orphaned; those after them move by delta.
    const auto first = elements_.begin() + change.first;
    // These elements must lose their storage before their slots go, or someone still holding one
    // would read a range that no longer fits the text.
    for (auto it = first; it != first + change.count; ++it) {
        if (*it)
            (*it)->storage_ = nullptr;
    }
    auto afterErased = elements_.erase(first, first + change.count);
    // insert returns the first new slot, so adding newCount leads to the first untouched one.
    // Splitting a paragraph in two, with a count of 1 and a newCount of 2, swaps one slot for two
    // empty ones.
    auto afterInserted = elements_.insert(afterErased, size_t(change.newCount), nullptr) + change.newCount;
    for (auto it = afterInserted; it != elements_.end(); ++it) {
        if (*it) {
            // The range changes inside the element itself, so those who hold it see the new place:
            // after 3 inserted code units, 10 to 15 becomes 13 to 18.
            TextRange& range = (*it)->range_;
            range = *TextRange::make(TextLocation(range.location().offset() + delta),
                                     TextLocation(range.endLocation().offset() + delta));
        }
    }

    for (TextLayoutManager* manager : layoutManagers_)
        manager->paragraphsChanged(change, delta);
    for (TextLayoutManager* manager : layoutManagers_)
        manager->notifyInvalidation();
}

} // namespace platform
