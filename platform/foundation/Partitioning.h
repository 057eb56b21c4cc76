#pragma once

#include "platform/foundation/SplitVector.h"

#include <vector>

namespace platform {

/// A split of a span [0, length) into consecutive partitions, kept as the positions of their
/// boundaries. A change of length inside a partition moves every later boundary; the move is
/// recorded once and applied lazily, boundary by boundary, as later edits walk past it, so a run
/// of edits near one place costs what they touch. Lookups by position are binary searches.
/// Partition 0 always starts at 0; there may be no partitions (an empty span).
template <typename T>
class Partitioning {
public:
    Partitioning() { boundaries.insert(0, T(0)); }

    qsizetype partitions() const { return boundaries.size() - 1; }
    /// The start of `partition`; `partitions()` gives the span's length.
    T positionFromPartition(qsizetype partition) const
    {
        T position = boundaries[partition];
        if (partition > stepPartition)
            position += stepLength;
        return position;
    }
    T length() const { return positionFromPartition(partitions()); }

    /// The partition that holds `position`: the last one whose start is at most `position`
    /// (the last partition at or past the end, 0 before the start). -1 without partitions.
    qsizetype partitionFromPosition(T position) const
    {
        if (partitions() < 1)
            return -1;
        if (position >= positionFromPartition(partitions() - 1))
            return partitions() - 1;
        qsizetype lower = 0;
        qsizetype upper = partitions() - 1;
        while (lower < upper) {
            const qsizetype middle = (lower + upper + 1) / 2;
            if (position < positionFromPartition(middle))
                upper = middle - 1;
            else
                lower = middle;
        }
        return lower;
    }

    /// Moves every boundary after the start of `partition` by `delta` (the partition grows or
    /// shrinks by it).
    void changeLength(qsizetype partition, T delta)
    {
        if (delta == T(0) || partition >= partitions())
            return;
        if (stepLength != T(0)) {
            if (partition >= stepPartition) {
                applyStep(partition);
            } else if (stepPartition - partition <= partitions() - stepPartition) {
                backStep(partition);
            } else {
                applyStep(partitions());
                stepPartition = partition;
            }
        } else {
            stepPartition = partition;
        }
        stepLength += delta;
    }

    /// Inserts boundaries at `positions` (ascending, absolute, between the neighbours' starts) so
    /// that they become boundaries `partition`, `partition + 1`, ... (1 <= partition <= partitions() + 1;
    /// past the last boundary they extend the span).
    template <typename Iterator>
    void insertPartitions(qsizetype partition, Iterator first, Iterator last)
    {
        const qsizetype count = qsizetype(std::distance(first, last));
        if (count <= 0)
            return;
        // Boundaries up to the insertion point must hold their real positions.
        if (stepPartition < partition)
            applyStep(partition);
        boundaries.insertRange(partition, first, last);
        stepPartition += count;
    }
    void insertPartition(qsizetype partition, T position)
    {
        const T one[] = {position};
        insertPartitions(partition, one, one + 1);
    }

    /// Removes the boundaries [partition, partition + count), so that each partition they started
    /// joins the one before it (1 <= partition, partition + count <= partitions() + 1; removing the
    /// last boundary makes the one before it the span's end).
    void removePartitions(qsizetype partition, qsizetype count)
    {
        if (count <= 0)
            return;
        if (partition + count - 1 > stepPartition)
            applyStep(partition + count - 1);
        boundaries.erase(partition, count);
        stepPartition -= count;
    }

    /// Replaces partitions [first, first + count) by new ones of the lengths in [begin, end),
    /// moving the partitions after them by the change (0 <= first, first + count <= partitions()).
    template <typename Iterator>
    void replacePartitions(qsizetype first, qsizetype count, Iterator begin, Iterator end)
    {
        const T start = positionFromPartition(first);
        const T removed = positionFromPartition(first + count) - start;
        // The partition after the removed ones takes their place: it starts where they did.
        removePartitions(first + 1, count);
        changeLength(first, -removed);
        std::vector<T> ends;
        T at = start;
        for (Iterator it = begin; it != end; ++it) {
            at += *it;
            ends.push_back(at);
        }
        insertPartitions(first + 1, ends.begin(), ends.end());
        changeLength(first + qsizetype(ends.size()), at - start);
    }

    /// Back to one boundary at 0 and no partitions.
    void clear()
    {
        boundaries.clear();
        boundaries.insert(0, T(0));
        stepPartition = 0;
        stepLength = T(0);
    }

private:
    // Makes boundaries (stepPartition, upTo] hold their real positions.
    void applyStep(qsizetype upTo)
    {
        upTo = std::min(upTo, partitions());
        if (stepLength != T(0) && upTo > stepPartition) {
            boundaries.forRange(stepPartition + 1, upTo + 1, [this](T& position) { position += stepLength; });
        }
        stepPartition = upTo;
        if (stepPartition >= partitions()) {
            stepPartition = partitions();
            stepLength = T(0);
        }
    }
    // Takes the pending move off boundaries (downTo, stepPartition], so it starts after downTo.
    void backStep(qsizetype downTo)
    {
        if (stepLength != T(0))
            boundaries.forRange(downTo + 1, stepPartition + 1, [this](T& position) { position -= stepLength; });
        stepPartition = downTo;
    }

    // Boundary i is at boundaries[i], plus stepLength when i > stepPartition.
    SplitVector<T> boundaries;
    qsizetype stepPartition = 0;
    T stepLength = T(0);
};

} // namespace platform
