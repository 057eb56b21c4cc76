#include "platform/foundation/AttributeRuns.h"

#include <algorithm>

namespace platform {

AttributeRuns::AttributeRuns(qsizetype length, const Attributes& attributes)
{
    if (length > 0) {
        starts.push_back(0);
        attrs.push_back(attributes);
        total = length;
    }
}

qsizetype AttributeRuns::runIndexAt(qsizetype position) const
{
    const auto it = std::upper_bound(starts.begin(), starts.end(), position);
    return qsizetype(it - starts.begin()) - 1;
}

Range AttributeRuns::runRange(qsizetype run) const
{
    const qsizetype start = starts[size_t(run)];
    const qsizetype end = run + 1 < runCount() ? starts[size_t(run + 1)] : total;
    return Range(start, end - start);
}

qsizetype AttributeRuns::splitAt(qsizetype position)
{
    if (position >= total)
        return runCount();
    const qsizetype run = runIndexAt(position);
    if (starts[size_t(run)] == position)
        return run;
    starts.insert(starts.begin() + run + 1, position);
    attrs.insert(attrs.begin() + run + 1, attrs[size_t(run)]);
    return run + 1;
}

void AttributeRuns::joinEqualRuns(qsizetype first, qsizetype last)
{
    const qsizetype lo = std::max<qsizetype>(first - 1, 0);
    const qsizetype hi = std::min(last, runCount() - 1);
    if (hi <= lo)
        return;
    qsizetype write = lo;
    for (qsizetype read = lo + 1; read <= hi; ++read) {
        if (attrs[size_t(read)] == attrs[size_t(write)])
            continue;
        ++write;
        if (write != read) {
            starts[size_t(write)] = starts[size_t(read)];
            attrs[size_t(write)] = std::move(attrs[size_t(read)]);
        }
    }
    starts.erase(starts.begin() + write + 1, starts.begin() + hi + 1);
    attrs.erase(attrs.begin() + write + 1, attrs.begin() + hi + 1);
}

void AttributeRuns::replace(Range range, qsizetype newLength, const Attributes& attributes)
{
    replace(range, AttributeRuns(newLength, attributes));
}

void AttributeRuns::replace(Range range, const AttributeRuns& inserted)
{
    const qsizetype first = splitAt(range.location);
    const qsizetype last = splitAt(range.end());
    starts.erase(starts.begin() + first, starts.begin() + last);
    attrs.erase(attrs.begin() + first, attrs.begin() + last);

    const qsizetype delta = inserted.total - range.length;
    for (size_t i = size_t(first); i < starts.size(); ++i)
        starts[i] += delta;
    std::vector<qsizetype> newStarts = inserted.starts;
    for (qsizetype& s : newStarts)
        s += range.location;
    starts.insert(starts.begin() + first, newStarts.begin(), newStarts.end());
    attrs.insert(attrs.begin() + first, inserted.attrs.begin(), inserted.attrs.end());
    total += delta;
    joinEqualRuns(first, first + inserted.runCount());
}

Range AttributeRuns::modify(Range range, const std::function<void(Attributes&)>& change)
{
    if (range.length <= 0)
        return Range::none();
    const qsizetype first = splitAt(range.location);
    const qsizetype last = splitAt(range.end());
    qsizetype changedStart = -1;
    qsizetype changedEnd = -1;
    for (qsizetype run = first; run < last; ++run) {
        Attributes updated = attrs[size_t(run)];
        change(updated);
        if (updated == attrs[size_t(run)])
            continue;
        attrs[size_t(run)] = std::move(updated);
        const Range r = runRange(run);
        if (changedStart < 0)
            changedStart = r.location;
        changedEnd = r.end();
    }
    joinEqualRuns(first, last);
    return changedStart < 0 ? Range::none() : Range(changedStart, changedEnd - changedStart);
}

AttributeRuns AttributeRuns::slice(Range range) const
{
    AttributeRuns out;
    if (range.length <= 0)
        return out;
    for (qsizetype run = runIndexAt(range.location); run < runCount(); ++run) {
        const Range r = runRange(run).intersection(range);
        if (r.isNotFound() || r.length == 0)
            break;
        out.starts.push_back(r.location - range.location);
        out.attrs.push_back(attrs[size_t(run)]);
    }
    out.total = range.length;
    return out;
}

} // namespace platform
