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

void ParagraphIndex::reset(const QString& text)
{
    starts_.clear();
    starts_.push_back(0);
    collectStarts(text, 0, text.size(), starts_);
    if (starts_.back() == text.size() && starts_.size() > 1)
        starts_.pop_back(); // no empty paragraph after a final terminator
    starts_.push_back(text.size());
}

qsizetype ParagraphIndex::paragraphIndexForOffset(qsizetype offset) const
{
    // The last start that is <= offset, among the paragraph starts only.
    const auto last = starts_.end() - 1;
    auto it = std::upper_bound(starts_.begin(), last, offset);
    const qsizetype index = qsizetype(it - starts_.begin()) - 1;
    return std::clamp<qsizetype>(index, 0, count() - 1);
}

ParagraphIndex::Change ParagraphIndex::update(const QString& text, Range editedRange, qsizetype delta)
{
    const qsizetype oldLength = textLength();
    const qsizetype editStart = std::clamp<qsizetype>(editedRange.location, 0, oldLength);
    const qsizetype oldEditEnd = std::clamp<qsizetype>(editedRange.end() - delta, editStart, oldLength);

    qsizetype first = paragraphIndexForOffset(editStart);
    // An LF typed right after a CR would join the previous paragraph's terminator.
    if (first > 0 && starts_[size_t(first)] == editStart && text.at(editStart - 1) == u'\r')
        --first;
    // An edit that removes the last paragraph leaves the one before it last: rescan that one too.
    if (first > 0 && starts_[size_t(first)] >= qsizetype(text.size()))
        --first;
    const qsizetype last = paragraphIndexForOffset(oldEditEnd);

    const qsizetype regionStart = starts_[size_t(first)];
    const qsizetype regionEnd = starts_[size_t(last) + 1] + delta;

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

    // Replace the starts of the old paragraphs first..last and shift the ones after them.
    auto eraseBegin = starts_.begin() + first;
    auto eraseEnd = starts_.begin() + last + 1;
    eraseBegin = starts_.erase(eraseBegin, eraseEnd);
    auto afterInserted = starts_.insert(eraseBegin, fresh.begin(), fresh.end()) + qsizetype(fresh.size());
    for (auto it = afterInserted; it != starts_.end(); ++it)
        *it += delta;
    return change;
}

} // namespace platform
