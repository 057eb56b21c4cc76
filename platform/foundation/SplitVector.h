#pragma once

#include <QtGlobal>

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

/// A sequence with a gap at the place of the last edit: inserting or deleting there costs what is
/// inserted or deleted, and moving the gap costs the distance it moves. Indexing is constant time.
template <typename T>
class SplitVector {
public:
    qsizetype size() const { return qsizetype(body.size()) - gapLength; }
    bool empty() const { return size() == 0; }

    /// The element at `index`, for 0 <= index < size().
    const T& operator[](qsizetype index) const { return body[size_t(physical(index))]; }
    T& at(qsizetype index) { return body[size_t(physical(index))]; }

    /// Inserts `count` copies of `value` before `index` (0 <= index <= size()).
    void insert(qsizetype index, qsizetype count, const T& value)
    {
        if (count <= 0)
            return;
        openGap(index, count);
        std::fill_n(body.begin() + index, count, value);
        part1Length += count;
        gapLength -= count;
    }
    void insert(qsizetype index, const T& value) { insert(index, 1, value); }

    /// Inserts the elements of [first, last) before `index`.
    template <typename Iterator>
    void insertRange(qsizetype index, Iterator first, Iterator last)
    {
        const qsizetype count = qsizetype(std::distance(first, last));
        if (count <= 0)
            return;
        openGap(index, count);
        std::copy(first, last, body.begin() + index);
        part1Length += count;
        gapLength -= count;
    }

    /// Removes the `count` elements from `index` (the range must lie inside the sequence).
    void erase(qsizetype index, qsizetype count)
    {
        if (count <= 0)
            return;
        moveGapTo(index);
        // The removed elements join the gap; reset them so that they hold on to nothing.
        std::fill_n(body.begin() + part1Length + gapLength, count, T());
        gapLength += count;
    }

    void clear()
    {
        body.clear();
        part1Length = 0;
        gapLength = 0;
    }

    /// Calls `f(element)` for the elements [from, to), in order, on contiguous stretches.
    template <typename F>
    void forRange(qsizetype from, qsizetype to, F&& f)
    {
        const qsizetype split = std::clamp(part1Length, from, to);
        for (qsizetype i = from; i < split; ++i)
            f(body[size_t(i)]);
        for (qsizetype i = split + gapLength; i < to + gapLength; ++i)
            f(body[size_t(i)]);
    }

private:
    qsizetype physical(qsizetype index) const { return index < part1Length ? index : index + gapLength; }

    void moveGapTo(qsizetype index)
    {
        if (index < part1Length) {
            // Elements [index, part1Length) move to the end of the gap.
            std::move_backward(body.begin() + index, body.begin() + part1Length, body.begin() + part1Length + gapLength);
        } else if (index > part1Length) {
            // Elements after the gap, up to the new split, move to its start.
            std::move(body.begin() + part1Length + gapLength, body.begin() + index + gapLength, body.begin() + part1Length);
        }
        part1Length = index;
    }

    // Places the gap at `index` with room for at least `count` elements.
    void openGap(qsizetype index, qsizetype count)
    {
        if (gapLength < count) {
            moveGapTo(size());
            const qsizetype grown = std::max<qsizetype>(count + qsizetype(body.size()) / 2, 8);
            body.resize(body.size() + size_t(grown));
            gapLength += grown;
        }
        moveGapTo(index);
    }

    // [0, part1Length) and [part1Length + gapLength, body.size()) hold the elements.
    std::vector<T> body;
    qsizetype part1Length = 0;
    qsizetype gapLength = 0;
};

} // namespace platform
