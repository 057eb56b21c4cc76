#pragma once

#include "platform/foundation/Partitioning.h"
#include "platform/foundation/Range.h"

#include <QString>

#include <vector>

namespace platform {

/// The split of a text into paragraphs: each paragraph runs up to and including its terminator
/// (LF, CR, CR LF as one, U+0085 or U+2029; U+2028 does not end a paragraph). A text that ends with
/// a terminator has no empty paragraph after it; the empty text has one empty paragraph.
class ParagraphIndex {
public:
    /// What an edit did to the paragraphs: `count` old paragraphs from `first` were replaced by
    /// `newCount` new ones; the paragraphs after them only moved by the edit's change in length.
    struct Change {
        qsizetype first = 0;
        qsizetype count = 0;
        qsizetype newCount = 0;
    };

    ParagraphIndex() { reset(QString()); }

    /// Splits `text` from scratch.
    void reset(const QString& text);
    /// Updates the split after an edit of the text, which is now `text`: the characters in
    /// `editedRange` (in the new text) replaced characters whose count was editedRange.length - delta.
    Change update(const QString& text, Range editedRange, qsizetype delta);

    /// Never 0.
    qsizetype count() const { return starts_.partitions(); }
    qsizetype textLength() const { return starts_.length(); }
    Range paragraphRange(qsizetype index) const
    {
        const qsizetype start = starts_.positionFromPartition(index);
        return Range(start, starts_.positionFromPartition(index + 1) - start);
    }
    /// The paragraph that holds `offset`; the last paragraph for the offset at the end of the text.
    qsizetype paragraphIndexForOffset(qsizetype offset) const;

    /// Whether `text[index]` ends a paragraph by itself (a CR followed by LF does not; its LF does).
    static bool isTerminatorAt(const QString& text, qsizetype index);

private:
    // The text split into paragraph lengths; an edit moves the paragraphs after it lazily.
    Partitioning<qsizetype> starts_;
};

} // namespace platform
