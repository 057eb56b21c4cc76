#pragma once

#include "platform/foundation/AttributeValue.h"
#include "platform/foundation/Partitioning.h"
#include "platform/foundation/Range.h"
#include "platform/foundation/SplitVector.h"

#include <functional>
#include <vector>

namespace platform {

/// The run list of an attributed text: consecutive spans of a length, each with one attribute
/// dictionary. Neighbouring runs never have equal dictionaries, and no run is empty. Lookups
/// are binary searches; an edit costs the runs it covers plus a binary search, since the run
/// starts after it move lazily (Partitioning) and the runs sit in gap buffers.
class AttributeRuns {
public:
    AttributeRuns() = default;
    /// One run of `length` units with `attributes` (no run when `length` is 0).
    AttributeRuns(qsizetype length, const Attributes& attributes);

    qsizetype length() const { return starts.length(); }
    qsizetype runCount() const { return starts.partitions(); }
    /// The run holding `position`, for 0 <= position < length.
    qsizetype runIndexAt(qsizetype position) const;
    Range runRange(qsizetype run) const;
    const Attributes& runAttributes(qsizetype run) const { return attrs[run]; }
    /// Whether any run's dictionary holds `key`. The first question about a key walks the runs
    /// once; from then on every change keeps that key's count, so the answer costs no walk.
    bool containsKey(const QString& key) const;

    /// Replaces the units of `range` with `newLength` units carrying `attributes`.
    void replace(Range range, qsizetype newLength, const Attributes& attributes);
    /// Replaces the units of `range` with the runs of `inserted`.
    void replace(Range range, const AttributeRuns& inserted);
    /// Applies `change` to the dictionary of every unit in `range`. Answers the smallest range
    /// whose dictionaries differ afterwards, `Range::none()` when none does.
    Range modify(Range range, const std::function<void(Attributes&)>& change);
    /// The runs of `range` (clipped to the list), as a list of its own starting at 0.
    AttributeRuns slice(Range range) const;

    /// Same length, same run boundaries and same dictionaries.
    friend bool operator==(const AttributeRuns& a, const AttributeRuns& b);

private:
    /// Makes a run start at `position` (0 <= position <= length); answers that run's index
    /// (the run count when `position` is the length).
    qsizetype splitAt(qsizetype position);
    /// Joins equal neighbours among runs [first - 1, last].
    void joinEqualRuns(qsizetype first, qsizetype last);
    /// Joins run `run` into the one before it when their dictionaries are equal.
    bool joinWithPrevious(qsizetype run);

    /// Counts (or, with -1, uncounts) one run's dictionary in the counts of the watched keys.
    void countKeys(const Attributes& attributes, qsizetype sign);

    struct WatchedKey {
        QString key;
        qsizetype runs = 0; // runs whose dictionary holds the key
    };

    Partitioning<qsizetype> starts;
    SplitVector<Attributes> attrs;
    /// The keys `containsKey` was asked about, with their counts (a cache: filled on demand).
    mutable std::vector<WatchedKey> watchedKeys;
};

} // namespace platform
