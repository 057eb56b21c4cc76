#pragma once

#include "platform/text/TextLocation.h"

#include <QString>

namespace platform {

class AttributedString;
class TextContentStorage;

/// A piece of a document that the layout system lays out as one unit. The content storage makes
/// one element per paragraph and keeps its range current while the text around it is edited.
class TextElement {
public:
    virtual ~TextElement() = default;

    /// The element's span in the document.
    TextRange elementRange() const { return range_; }
    /// The content storage that made the element (null once that storage is gone).
    TextContentStorage* textContentManager() const { return storage_; }

protected:
    TextElement(TextContentStorage* storage, TextRange range) : storage_(storage), range_(range) {}

private:
    friend class TextContentStorage;
    TextContentStorage* storage_;
    TextRange range_;
};

/// A paragraph: the characters up to and including its terminator.
class TextParagraph : public TextElement {
public:
    TextParagraph(TextContentStorage* storage, TextRange range) : TextElement(storage, range) {}

    /// The paragraph's characters and attributes, read from the storage now (empty without one).
    AttributedString attributedString() const;
    /// The paragraph's characters, terminator included.
    QString string() const;
};

} // namespace platform
