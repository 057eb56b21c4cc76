#include "platform/text/ParagraphIndex.h"

#include <algorithm>

namespace platform {

namespace {

bool isParagraphSeparator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x0085 || c == 0x2029;
}

// Appends the start of every paragraph that begins after a terminator inside [from, to).
void collectStarts(const QString& text, qsizetype from, qsizetype to, std::vector<qsizetype>& out)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = from; i < to; ++i) {
        if (isParagraphSeparator(data[i]) && ParagraphIndex::isTerminatorAt(text, i))
            out.push_back(i + 1);
    }
}

} // namespace

bool ParagraphIndex::isTerminatorAt(const QString& text, qsizetype index)
{
    const char16_t c = text.at(index).unicode();
    if (!isParagraphSeparator(c))
        return false;
    return !(c == u'\r' && index + 1 < text.size() && text.at(index + 1) == u'\n');
}

namespace {

// The lengths of paragraphs that start at `starts` (ascending) and end where the next starts,
// the last one at `end`.
std::vector<qsizetype> lengthsBetween(const std::vector<qsizetype>& starts, qsizetype end)
{
    std::vector<qsizetype> lengths(starts.size());
    for (size_t i = 0; i < starts.size(); ++i)
        lengths[i] = (i + 1 < starts.size() ? starts[i + 1] : end) - starts[i];
    return lengths;
}

} // namespace

void ParagraphIndex::reset(const QString& text)
{
    std::vector<qsizetype> starts{0};
    collectStarts(text, 0, text.size(), starts);
    if (starts.back() == text.size() && starts.size() > 1)
        starts.pop_back(); // no empty paragraph after a final terminator
    const std::vector<qsizetype> lengths = lengthsBetween(starts, text.size());
    starts_.clear();
    starts_.replacePartitions(0, 0, lengths.begin(), lengths.end());
}

qsizetype ParagraphIndex::paragraphIndexForOffset(qsizetype offset) const
{
    return std::clamp<qsizetype>(starts_.partitionFromPosition(offset), 0, count() - 1);
}

ParagraphIndex::Change ParagraphIndex::update(const QString& text, Range editedRange, qsizetype delta)
{
    const qsizetype oldLength = textLength();
    const qsizetype editStart = std::clamp<qsizetype>(editedRange.location, 0, oldLength);
    const qsizetype oldEditEnd = std::clamp<qsizetype>(editedRange.end() - delta, editStart, oldLength);

    qsizetype first = paragraphIndexForOffset(editStart);
    // An LF typed right after a CR would join the previous paragraph's terminator.
    if (first > 0 && starts_.positionFromPartition(first) == editStart && text.at(editStart - 1) == u'\r')
        --first;
    // An edit that removes the last paragraph leaves the one before it last: rescan that one too.
    if (first > 0 && starts_.positionFromPartition(first) >= qsizetype(text.size()))
        --first;
    const qsizetype last = paragraphIndexForOffset(oldEditEnd);

    const qsizetype regionStart = starts_.positionFromPartition(first);
    const qsizetype regionEnd = starts_.positionFromPartition(last + 1) + delta;

    std::vector<qsizetype> fresh;
    fresh.push_back(regionStart);
    collectStarts(text, regionStart, regionEnd, fresh);
    if (regionEnd == qsizetype(text.size()) && fresh.size() > 1 && fresh.back() == regionEnd)
        fresh.pop_back();
    else if (regionEnd < qsizetype(text.size()) && fresh.back() == regionEnd)
        fresh.pop_back(); // that start is the next old paragraph, kept below

    Change change;
    change.first = first;
    change.count = last - first + 1;
    change.newCount = qsizetype(fresh.size());

    // Replace the old paragraphs first..last; the ones after them move by the edit's change.
    const std::vector<qsizetype> lengths = lengthsBetween(fresh, regionEnd);
    starts_.replacePartitions(first, change.count, lengths.begin(), lengths.end());
    return change;
}

} // namespace platform
