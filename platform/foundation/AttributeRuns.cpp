/*
 * Stores the attributes of a text as two parallel lists, run boundaries in `starts` and
 * dictionaries in `attrs`, with one index naming the same run in both. An edit splits the runs at
 * both edges of its range, works on whole runs, then joins equal neighbours again. Both lists must
 * change together, and countKeys must be told of each dictionary added or dropped, because
 * containsKey answers from those counts once a key has been asked about.
 */
#include "platform/foundation/AttributeRuns.h"

#include <algorithm>

namespace platform {

AttributeRuns::AttributeRuns(qsizetype length, const Attributes& attributes)
{
    if (length > 0) {
        starts.insertPartition(1, length);
        attrs.insert(0, attributes);
        countKeys(attributes, 1);
    }
}

void AttributeRuns::countKeys(const Attributes& attributes, qsizetype sign)
{
    for (WatchedKey& watched : watchedKeys) {
        if (attributes.contains(watched.key))
            watched.runs += sign;
    }
}

bool AttributeRuns::containsKey(const QString& key) const
{
    for (const WatchedKey& watched : watchedKeys) {
        if (watched.key == key)
            return watched.runs > 0;
    }
    // A key found in no run is remembered as well, with count 0, so asking again costs no walk and
    // a later edit can raise the count.
    WatchedKey watched{key, 0};
    for (qsizetype run = 0; run < runCount(); ++run) {
        if (attrs[run].contains(key))
            ++watched.runs;
    }
    watchedKeys.push_back(watched);
    return watched.runs > 0;
}

qsizetype AttributeRuns::runIndexAt(qsizetype position) const
{
    return starts.partitionFromPosition(position);
}

Range AttributeRuns::runRange(qsizetype run) const
{
    const qsizetype start = starts.positionFromPartition(run);
    // Boundary run + 1 exists for the last run too: it is the end of the text.
    return Range(start, starts.positionFromPartition(run + 1) - start);
}

qsizetype AttributeRuns::splitAt(qsizetype position)
{
    if (position >= length())
        return runCount();
    const qsizetype run = runIndexAt(position);
    if (starts.positionFromPartition(run) == position)
        return run;
    // Splitting a run [0, 10) at 4 leaves [0, 4) and [4, 10) and answers 1. The two halves are
    // equal neighbours, so the caller has to join them again where they stay equal.
    starts.insertPartition(run + 1, position);
    // The dictionary is copied first, since inserting may move the storage that attrs[run] refers
    // to.
    attrs.insert(run + 1, Attributes(attrs[run]));
    countKeys(attrs[run], 1);
    return run + 1;
}

bool AttributeRuns::joinWithPrevious(qsizetype run)
{
    if (run <= 0 || run >= runCount() || !(attrs[run] == attrs[run - 1]))
        return false;
    starts.removePartitions(run, 1);
    // Uncounted before the erase, while the dictionary is still there to read.
    countKeys(attrs[run], -1);
    attrs.erase(run, 1);
    return true;
}

void AttributeRuns::joinEqualRuns(qsizetype first, qsizetype last)
{
    // Run 0 has no run before it, and `last` may equal the run count, so both ends are clamped.
    qsizetype run = std::max<qsizetype>(first, 1);
    qsizetype end = std::min(last, runCount() - 1);
    while (run <= end) {
        // After a join the next run slides into this index, so `run` stays and `end` drops. A A A
        // B becomes A A B, then A B.
        if (joinWithPrevious(run))
            --end;
        else
            ++run;
    }
}

void AttributeRuns::replace(Range range, qsizetype newLength, const Attributes& attributes)
{
    replace(range, AttributeRuns(newLength, attributes));
}

void AttributeRuns::replace(Range range, const AttributeRuns& inserted)
{
    // The start is split first: a split there after the end would shift `last` by one.
    const qsizetype first = splitAt(range.location);
    const qsizetype last = splitAt(range.end());
    const qsizetype count = inserted.runCount();
    std::vector<qsizetype> lengths(static_cast<size_t>(count));
    std::vector<Attributes> newAttrs(static_cast<size_t>(count));
    for (qsizetype run = 0; run < count; ++run) {
        lengths[size_t(run)] = inserted.runRange(run).length;
        newAttrs[size_t(run)] = inserted.attrs[run];
    }
    // This call takes run lengths, while insertPartitions in slice takes end positions.
    starts.replacePartitions(first, last - first, lengths.begin(), lengths.end());
    for (qsizetype run = first; run < last; ++run)
        countKeys(attrs[run], -1);
    for (const Attributes& added : newAttrs)
        countKeys(added, 1);
    attrs.erase(first, last - first);
    attrs.insertRange(first, newAttrs.begin(), newAttrs.end());
    // Inserted runs are joined among themselves already; only their outer edges can meet equals.
    joinWithPrevious(first + count);
    // The far edge was joined first because a join here would shift its index. Inserting 3 units
    // of A at 4 in a single run A of 10 gives A A A, and the two joins bring back one run of 13.
    joinWithPrevious(first);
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
        Attributes updated = attrs[run];
        change(updated);
        // An unchanged run touches neither the counts nor the reported range.
        if (updated == attrs[run])
            continue;
        countKeys(attrs[run], -1);
        countKeys(updated, 1);
        attrs.at(run) = std::move(updated);
        const Range r = runRange(run);
        if (changedStart < 0)
            changedStart = r.location;
        changedEnd = r.end();
    }
    // Joining waits until the loop is over, since it would shift the indices. The recorded
    // positions stay valid because joins move no text.
    joinEqualRuns(first, last);
    // The answer spans from the first changed run to the last: changes in [0, 3) and [6, 9) give
    // [0, 9), with the unchanged middle inside.
    return changedStart < 0 ? Range::none() : Range(changedStart, changedEnd - changedStart);
}

AttributeRuns AttributeRuns::slice(Range range) const
{
    AttributeRuns out;
    if (range.length <= 0 || range.location < 0 || range.location >= length())
        return out;
    std::vector<qsizetype> outEnds;
    for (qsizetype run = runIndexAt(range.location); run < runCount(); ++run) {
        const Range r = runRange(run).intersection(range);
        if (r.isNotFound() || r.length == 0)
            break;
        // Ends are counted from the slice's start. Runs [0, 4) and [4, 10) sliced at location 2,
        // length 5 give the ends 2 and 5.
        outEnds.push_back(r.end() - range.location);
        out.attrs.insert(out.attrs.size(), attrs[run]);
    }
    out.starts.insertPartitions(1, outEnds.begin(), outEnds.end());
    return out;
}

// Comparing run by run suffices because equal neighbours are kept joined. The watched keys are a
// cache and do not take part.
bool operator==(const AttributeRuns& a, const AttributeRuns& b)
{
    if (a.length() != b.length() || a.runCount() != b.runCount())
        return false;
    for (qsizetype run = 0; run < a.runCount(); ++run) {
        if (a.starts.positionFromPartition(run) != b.starts.positionFromPartition(run)
            || !(a.attrs[run] == b.attrs[run]))
            return false;
    }
    return true;
}

} // namespace platform
