// The containers under the attribute run list: the gap buffer, the lazily shifted partition of
// lengths, and the run list itself checked against a model that keeps one dictionary per unit.
#include "platform/foundation/AttributeRuns.h"
#include "platform/foundation/Partitioning.h"
#include "platform/foundation/SplitVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using platform::Attributes;
using platform::AttributeRuns;
using platform::Partitioning;
using platform::Range;
using platform::SplitVector;

namespace {

template <typename T>
std::vector<T> contents(const SplitVector<T>& v)
{
    std::vector<T> out;
    for (qsizetype i = 0; i < v.size(); ++i)
        out.push_back(v[i]);
    return out;
}

std::vector<qsizetype> boundaries(const Partitioning<qsizetype>& p)
{
    std::vector<qsizetype> out;
    for (qsizetype i = 0; i <= p.partitions(); ++i)
        out.push_back(p.positionFromPartition(i));
    return out;
}

} // namespace

TEST(SplitVector, EditsAnywhereKeepTheOrderOfAVector)
{
    std::mt19937 random(7);
    SplitVector<int> split;
    std::vector<int> model;
    for (int step = 0; step < 3000; ++step) {
        const qsizetype at = qsizetype(random() % (model.size() + 1));
        switch (random() % 4) {
        case 0:
        case 1: {
            const qsizetype count = qsizetype(random() % 5);
            split.insert(at, count, step);
            model.insert(model.begin() + at, size_t(count), step);
            break;
        }
        case 2: {
            const std::vector<int> values = {step, -step, step + 1};
            split.insertRange(at, values.begin(), values.end());
            model.insert(model.begin() + at, values.begin(), values.end());
            break;
        }
        case 3: {
            const qsizetype count = std::min<qsizetype>(qsizetype(random() % 6), qsizetype(model.size()) - at);
            split.erase(at, count);
            model.erase(model.begin() + at, model.begin() + at + count);
            break;
        }
        }
        ASSERT_EQ(split.size(), qsizetype(model.size())) << "step " << step;
        if (step % 50 == 0) {
            ASSERT_EQ(contents(split), model) << "step " << step;
        }
    }
    EXPECT_EQ(contents(split), model);

    // forRange visits [from, to) in order, across the gap.
    split.insert(split.size() / 2, 0); // the gap now sits in the middle
    model.insert(model.begin() + qsizetype(model.size()) / 2, 0);
    std::vector<int> visited;
    split.forRange(3, split.size() - 2, [&](int& value) { visited.push_back(value); });
    EXPECT_EQ(visited, std::vector<int>(model.begin() + 3, model.end() - 2));
}

TEST(Partitioning, LengthChangesMoveOnlyLaterBoundariesWhereverTheyHappen)
{
    Partitioning<qsizetype> p;
    EXPECT_EQ(p.partitions(), 0);
    EXPECT_EQ(p.partitionFromPosition(0), -1);
    const std::vector<qsizetype> starts = {10, 20, 30, 40};
    p.insertPartitions(1, starts.begin(), starts.end()); // [0,10) [10,20) [20,30) [30,40)
    EXPECT_EQ(boundaries(p), (std::vector<qsizetype>{0, 10, 20, 30, 40}));

    struct Case {
        const char* what;
        qsizetype partition, delta;
        std::vector<qsizetype> after;
    };
    // Each case starts from the previous one's result; the steps go forwards, back a little,
    // and back far, so that the pending move is applied, stepped back and restarted.
    const Case cases[] = {
        {"grow the second", 1, 5, {0, 10, 25, 35, 45}},
        {"grow the last", 3, 2, {0, 10, 25, 35, 47}},
        {"shrink the third", 2, -3, {0, 10, 25, 32, 44}},
        {"grow the first", 0, 1, {0, 11, 26, 33, 45}},
        {"past the last partition: nothing moves", 4, 9, {0, 11, 26, 33, 45}},
    };
    for (const Case& c : cases) {
        p.changeLength(c.partition, c.delta);
        EXPECT_EQ(boundaries(p), c.after) << c.what;
    }
    EXPECT_EQ(p.length(), 45);

    struct Lookup {
        qsizetype position, partition;
    };
    for (const Lookup& l : {Lookup{-5, 0}, Lookup{0, 0}, Lookup{10, 0}, Lookup{11, 1}, Lookup{32, 2},
                            Lookup{33, 3}, Lookup{44, 3}, Lookup{45, 3}, Lookup{99, 3}})
        EXPECT_EQ(p.partitionFromPosition(l.position), l.partition) << l.position;

    p.removePartitions(2, 1); // the third joins the second
    EXPECT_EQ(boundaries(p), (std::vector<qsizetype>{0, 11, 33, 45}));
    p.removePartitions(3, 1); // the last boundary goes: the span ends at 33
    EXPECT_EQ(boundaries(p), (std::vector<qsizetype>{0, 11, 33}));
    p.insertPartition(3, 50); // past the end: the span grows
    EXPECT_EQ(boundaries(p), (std::vector<qsizetype>{0, 11, 33, 50}));
    p.clear();
    EXPECT_EQ(boundaries(p), (std::vector<qsizetype>{0}));
}

TEST(Partitioning, RandomEditsMatchPlainPrefixSums)
{
    std::mt19937 random(11);
    Partitioning<qsizetype> p;
    std::vector<qsizetype> lengths; // the model: one length per partition
    for (int step = 0; step < 4000; ++step) {
        const qsizetype n = qsizetype(lengths.size());
        const unsigned op = random() % 5;
        if (op == 4) {
            // Replace a stretch of partitions (possibly none) by new ones (possibly none).
            const qsizetype k = qsizetype(random() % size_t(n + 1));
            const qsizetype count = std::min<qsizetype>(qsizetype(random() % 4), n - k);
            std::vector<qsizetype> fresh(random() % 4);
            for (qsizetype& length : fresh)
                length = 1 + qsizetype(random() % 9);
            p.replacePartitions(k, count, fresh.begin(), fresh.end());
            lengths.erase(lengths.begin() + k, lengths.begin() + k + count);
            lengths.insert(lengths.begin() + k, fresh.begin(), fresh.end());
        } else if (op == 0 || n == 0) {
            // Split partition k (or append one) at a position inside it.
            const qsizetype k = n == 0 ? 0 : qsizetype(random() % size_t(n + 1));
            if (k == n) {
                const qsizetype length = 1 + qsizetype(random() % 9);
                p.insertPartition(n + 1, p.length() + length);
                lengths.push_back(length);
            } else if (lengths[size_t(k)] > 1) {
                const qsizetype cut = 1 + qsizetype(random() % size_t(lengths[size_t(k)] - 1));
                p.insertPartition(k + 1, p.positionFromPartition(k) + cut);
                lengths.insert(lengths.begin() + k + 1, lengths[size_t(k)] - cut);
                lengths[size_t(k)] = cut;
            }
        } else if (op == 1 && n > 1) {
            const qsizetype k = 1 + qsizetype(random() % size_t(n - 1));
            p.removePartitions(k, 1);
            lengths[size_t(k) - 1] += lengths[size_t(k)];
            lengths.erase(lengths.begin() + k);
        } else {
            const qsizetype k = qsizetype(random() % size_t(n));
            const qsizetype delta = qsizetype(random() % 7) - 2;
            if (lengths[size_t(k)] + delta >= 1) {
                p.changeLength(k, delta);
                lengths[size_t(k)] += delta;
            }
        }
        std::vector<qsizetype> expected = {0};
        for (qsizetype length : lengths)
            expected.push_back(expected.back() + length);
        ASSERT_EQ(boundaries(p), expected) << "step " << step;
        if (!lengths.empty()) {
            const qsizetype position = qsizetype(random() % size_t(expected.back()));
            const qsizetype found = p.partitionFromPosition(position);
            ASSERT_LE(expected[size_t(found)], position);
            ASSERT_GT(expected[size_t(found) + 1], position);
        }
    }
}

namespace {

const QString keyA = u"A"_qs;
const QString keyB = u"B"_qs;

// The model of a run list: one dictionary per unit.
using Units = std::vector<Attributes>;

Attributes dictionary(int a, bool b)
{
    Attributes out;
    if (a > 0)
        out.insert(keyA, a);
    if (b)
        out.insert(keyB, true);
    return out;
}

// Checks that `runs` has the units of `model`, joined into maximal non-empty runs.
void expectMatches(const AttributeRuns& runs, const Units& model, int step)
{
    ASSERT_EQ(runs.length(), qsizetype(model.size())) << "step " << step;
    qsizetype expectedRuns = 0;
    for (size_t i = 0; i < model.size(); ++i)
        expectedRuns += i == 0 || !(model[i] == model[i - 1]);
    ASSERT_EQ(runs.runCount(), expectedRuns) << "step " << step;
    qsizetype at = 0;
    for (qsizetype run = 0; run < runs.runCount(); ++run) {
        const Range r = runs.runRange(run);
        ASSERT_EQ(r.location, at) << "step " << step << " run " << run;
        ASSERT_GT(r.length, 0) << "step " << step << " run " << run;
        for (qsizetype i = r.location; i < r.end(); ++i)
            ASSERT_EQ(runs.runAttributes(run), model[size_t(i)]) << "step " << step << " unit " << i;
        ASSERT_EQ(runs.runIndexAt(r.location), run);
        ASSERT_EQ(runs.runIndexAt(r.end() - 1), run);
        at = r.end();
    }
}

AttributeRuns fromUnits(const Units& units)
{
    AttributeRuns runs;
    for (size_t i = 0; i < units.size(); ++i)
        runs.replace(Range(qsizetype(i), 0), 1, units[i]);
    return runs;
}

} // namespace

TEST(AttributeRuns, RandomEditsMatchAModelWithOneDictionaryPerUnit)
{
    std::mt19937 random(3);
    AttributeRuns runs(40, dictionary(0, false));
    Units model(40, dictionary(0, false));
    auto randomRange = [&](qsizetype maxLength) {
        const qsizetype location = qsizetype(random() % (model.size() + 1));
        const qsizetype length = std::min<qsizetype>(qsizetype(random() % size_t(maxLength + 1)),
                                                     qsizetype(model.size()) - location);
        return Range(location, length);
    };
    for (int step = 0; step < 3000; ++step) {
        // Now and then one key leaves the whole list, so that its absence follows edits too.
        if (step % 37 == 0) {
            const QString& gone = step % 2 ? keyA : keyB;
            runs.modify(Range(0, runs.length()), [&](Attributes& a) { a.remove(gone); });
            for (Attributes& a : model)
                a.remove(gone);
        }
        switch (random() % 5) {
        case 0: { // typing or deleting: new units with one dictionary
            const Range r = randomRange(4);
            const qsizetype newLength = qsizetype(random() % 4);
            const Attributes a = dictionary(int(random() % 3), random() % 2);
            runs.replace(r, newLength, a);
            model.erase(model.begin() + r.location, model.begin() + r.end());
            model.insert(model.begin() + r.location, size_t(newLength), a);
            break;
        }
        case 1: { // pasting a slice of the list itself elsewhere
            const Range from = randomRange(12);
            const AttributeRuns pasted = runs.slice(from);
            const Units pastedUnits(model.begin() + from.location, model.begin() + from.end());
            expectMatches(pasted, pastedUnits, step);
            const Range r = randomRange(6);
            runs.replace(r, pasted);
            model.erase(model.begin() + r.location, model.begin() + r.end());
            model.insert(model.begin() + r.location, pastedUnits.begin(), pastedUnits.end());
            break;
        }
        default: { // styling: set one key over a range
            const Range r = randomRange(10);
            const int value = int(random() % 4);
            const Units before = model;
            const Range changed = runs.modify(r, [&](Attributes& a) {
                if (value == 0)
                    a.remove(keyA);
                else
                    a.insert(keyA, value);
            });
            qsizetype first = -1, last = -1;
            for (qsizetype i = r.location; i < r.end(); ++i) {
                Attributes& a = model[size_t(i)];
                if (value == 0)
                    a.remove(keyA);
                else
                    a.insert(keyA, value);
                if (!(a == before[size_t(i)])) {
                    first = first < 0 ? i : first;
                    last = i;
                }
            }
            // The changed range covers every changed unit and lies inside the written range.
            if (first < 0) {
                EXPECT_TRUE(changed.isNotFound()) << "step " << step;
            } else {
                EXPECT_LE(changed.location, first) << "step " << step;
                EXPECT_GE(changed.end(), last + 1) << "step " << step;
                EXPECT_GE(changed.location, r.location) << "step " << step;
                EXPECT_LE(changed.end(), r.end()) << "step " << step;
            }
            break;
        }
        }
        expectMatches(runs, model, step);
        if (HasFatalFailure())
            return;
        // The key counts, kept through every kind of edit since the first question, agree with the units.
        for (const QString& key : {keyA, keyB}) {
            const bool inModel
                = std::any_of(model.begin(), model.end(), [&](const Attributes& a) { return a.contains(key); });
            ASSERT_EQ(runs.containsKey(key), inModel) << "step " << step << " key " << key.toStdString();
        }
    }
    // Equality compares content, not how the list got there.
    EXPECT_EQ(runs, fromUnits(model));
    Units other = model;
    if (!other.empty()) {
        other.back().insert(keyB, false);
        EXPECT_NE(runs, fromUnits(other));
    }
}

TEST(AttributeRuns, ManyBoundariesWrittenFrontToBackStayJoinedAndInPlace)
{
    // A restyle pattern: every third unit of a long list gets its own value, left to right,
    // then the same value over all of it joins everything back into one run.
    AttributeRuns runs(30000, dictionary(0, false));
    for (qsizetype at = 0; at + 1 < 30000; at += 3)
        runs.modify(Range(at, 1), [](Attributes& a) { a.insert(keyA, 1); });
    EXPECT_EQ(runs.runCount(), 20000);
    EXPECT_EQ(runs.runRange(runs.runIndexAt(29997)), Range(29997, 1));
    EXPECT_EQ(runs.runRange(runs.runIndexAt(29998)), Range(29998, 2));
    runs.replace(Range(15000, 0), 2, dictionary(2, false)); // an insertion in the middle shifts the rest
    EXPECT_EQ(runs.runRange(runs.runIndexAt(29999)), Range(29999, 1));
    runs.modify(Range(0, runs.length()), [](Attributes& a) { a = dictionary(3, true); });
    EXPECT_EQ(runs.runCount(), 1);
    EXPECT_EQ(runs.runRange(0), Range(0, 30002));
}
