/*
 * Checks attribute values, attributed strings, runs of equal attributes, and a text storage that
 * batches edits and reports them to observers. Ranges are a start and a length in UTF-16 units.
 * The string tests mostly start from one six-unit sample, write to it, then compare both the spans
 * of one key and the number of runs, because either can be right while the other is wrong. The
 * storage tests make edits and compare the one range and length change that observers, or a change
 * collector, end up with.
 */
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/TextStorage.h"

#include <gtest/gtest.h>

using platform::Attributes;
using platform::AttributedString;
using platform::AttributeValue;
using platform::Range;
using platform::TextStorage;
using platform::TextStorageEdit;

namespace {

const QString bold = u"Bold"_qs;
const QString size = u"Size"_qs;

Attributes attrs(std::initializer_list<std::pair<QString, AttributeValue>> entries)
{
    Attributes a;
    for (const auto& [k, v] : entries)
        a.insert(k, v);
    return a;
}

/// "aaBBcc": units 2-3 carry Bold.
AttributedString sample()
{
    // Size covers all six units, so Bold alone sets the run borders: units 0-1, 2-3 and 4-5.
    AttributedString s(u"aaBBcc"_qs, attrs({{size, 12}}));
    s.addAttribute(bold, true, Range(2, 2));
    return s;
}

} // namespace

// A value compares equal only within its own kind, so integer 1 differs from both 1.0 and true.
// Typed getters return an empty optional for another kind; numberValue() is the bridge that reads
// integer 1 as 1.0.
TEST(AttributeValue, KindsStayApart)
{
    const AttributeValue i = 1;
    const AttributeValue d = 1.0;
    const AttributeValue b = true;
    const AttributeValue s = u"x";
    const AttributeValue r = Range(1, 2);
    EXPECT_NE(i, d);
    EXPECT_NE(i, b);
    EXPECT_EQ(i.intValue(), 1);
    EXPECT_FALSE(i.doubleValue().has_value());
    EXPECT_EQ(i.numberValue(), 1.0);
    EXPECT_FALSE(b.intValue().has_value());
    EXPECT_FALSE(s.urlValue().has_value());
    EXPECT_EQ(s.stringValue(), u"x"_qs);
    EXPECT_EQ(r.rangeValue(), Range(1, 2));
    EXPECT_FALSE(r.rectValue().has_value());
    EXPECT_FALSE(AttributeValue(QRectF(0, 0, 1, 2)).rangeValue().has_value());
    // A qsizetype is stored as the integer kind, so it reads back through intValue().
    EXPECT_EQ(AttributeValue(qsizetype(5)).intValue(), 5);
    EXPECT_TRUE(AttributeValue().isEmpty());
    EXPECT_EQ(AttributeValue(platform::Color::systemYellow()), AttributeValue(platform::Color::systemYellow()));
    // Alpha takes part in the equality of colours.
    EXPECT_NE(AttributeValue(platform::Color::systemYellow()), AttributeValue(platform::Color::systemYellow().withAlpha(0.5)));
}

TEST(AttributedString, ReplacedCharactersInheritAttributes)
{
    struct Case {
        Range range;
        const char16_t* replacement;
        const char16_t* text;
        Range boldRun; // where Bold lies afterwards
    };
    const Case cases[] = {
        {{2, 1}, u"XYZ", u"aaXYZBcc", {2, 4}},  // takes the first replaced character's (bold)
        {{1, 2}, u"X", u"aXBcc", {2, 1}},       // first replaced is plain, so X is plain
        {{4, 0}, u"X", u"aaBBXcc", {2, 3}},     // insertion takes the character before (bold)
        {{2, 0}, u"X", u"aaXBBcc", {3, 2}},     // ... which is plain here
        {{0, 0}, u"X", u"XaaBBcc", {3, 2}},     // at 0: the first character's
        {{2, 2}, u"", u"aacc", Range::none()},  // deleting the bold run
        {{6, 0}, u"X", u"aaBBccX", {2, 2}},     // at the end: the last character's
        {{6, 9}, u"X", u"aaBBccX", {2, 2}},     // a range past the end is clamped to it
        {{3, 3}, u"XY", u"aaBXY", {2, 3}},      // replacing through the end
    };
    for (const Case& c : cases) {
        AttributedString s = sample();
        s.replaceCharacters(c.range, QString::fromUtf16(c.replacement));
        EXPECT_EQ(s.string(), QString::fromUtf16(c.text));
        // Stays none when no bold span is met, which is what the case that deletes the bold run
        // expects.
        Range found = Range::none();
        s.enumerateAttribute(bold, Range(0, s.length()), [&](const AttributeValue& v, Range r, bool&) {
            // This tests that the optional holds a bool, not that the bool is true. That is enough
            // here because Bold is only ever written as true.
            if (v.boolValue())
                found = r;
        });
        EXPECT_EQ(found, c.boldRun) << s.string().toStdString();
        // Size was on every unit, so text inserted at 0 must have inherited it too.
        EXPECT_EQ(s.attributes(0).value(size), AttributeValue(12));
    }

    // With no character to inherit from, text put into an empty string gets no attributes.
    AttributedString empty;
    empty.replaceCharacters(Range(0, 0), u"new"_qs);
    EXPECT_TRUE(empty.attributes(1).isEmpty());
}

TEST(AttributedString, RunsJoinAndEffectiveRanges)
{
    AttributedString s = sample();
    // making the middle plain again joins everything into one run
    s.removeAttribute(bold, Range(2, 2));
    // With Bold gone, the three runs hold equal dictionaries and must merge into one.
    EXPECT_EQ(s.runs().runCount(), 1);
    Range effective;
    EXPECT_EQ(s.attributes(3, &effective).value(size), AttributeValue(12));
    EXPECT_EQ(effective, Range(0, 6));

    // one key's effective range spans runs that differ only in other keys
    s.addAttribute(bold, true, Range(1, 4));
    s.addAttribute(size, 14, Range(2, 1));
    // Bold now lies on units 1-4 and Size 14 on unit 2, which gives the runs 0, 1, 2, 3-4 and 5.
    EXPECT_EQ(s.runs().runCount(), 5);
    EXPECT_EQ(s.attribute(bold, 3, &effective).boolValue(), true);
    EXPECT_EQ(effective, Range(1, 4));
    // The extra range limits the answer: the bold span 1-4 is cut to units 2-3.
    EXPECT_EQ(s.attribute(bold, 3, &effective, Range(2, 2)).boolValue(), true);
    EXPECT_EQ(effective, Range(2, 2));
    // A missing key has an effective range as well, namely the stretch without it.
    EXPECT_TRUE(s.attribute(bold, 0, &effective).isEmpty());
    EXPECT_EQ(effective, Range(0, 1));
    // An index equal to the length is allowed and gives an empty value with an empty range at the
    // end.
    EXPECT_TRUE(s.attribute(bold, 6, &effective).isEmpty());
    EXPECT_EQ(effective, Range(6, 0));

    // Enumeration also visits the gaps, passing an empty value, so the spans cover the whole range
    // without holes.
    std::vector<std::pair<bool, Range>> spans;
    s.enumerateAttribute(bold, Range(0, 6), [&](const AttributeValue& v, Range r, bool&) {
        spans.emplace_back(v.boolValue().value_or(false), r);
    });
    EXPECT_EQ(spans, (std::vector<std::pair<bool, Range>>{{false, {0, 1}}, {true, {1, 4}}, {false, {5, 1}}}));

    // Units 1-3 touch three runs, so a single call proves that the stop flag is obeyed.
    int calls = 0;
    s.enumerateAttributes(Range(1, 3), [&](const Attributes&, Range, bool& stop) {
        ++calls;
        stop = true;
    });
    EXPECT_EQ(calls, 1);
}

// Each case writes to a fresh sample in which units 2-3 are bold. For example, removing Bold from
// units 3-5 leaves it on unit 2 alone, and adding it to units 1-2 joins with the old run to cover
// 1-3.
TEST(AttributedString, AttributeWritesOverPartsOfRuns)
{
    struct Case {
        const char* what;
        std::function<void(AttributedString&)> write;
        std::vector<std::pair<bool, Range>> boldSpans;
        qsizetype runs;
    };
    const Case cases[] = {
        {"remove over the tail of a run and beyond", [](AttributedString& s) { s.removeAttribute(bold, Range(3, 3)); },
         {{false, {0, 2}}, {true, {2, 1}}, {false, {3, 3}}}, 3},
        {"remove inside a run splits it", [](AttributedString& s) {
             // All six units must be bold first, so that the removal at unit 2 leaves bold text on
             // both sides.
             s.addAttribute(bold, true, Range(0, 6));
             s.removeAttribute(bold, Range(2, 1));
         },
         {{true, {0, 2}}, {false, {2, 1}}, {true, {3, 3}}}, 3},
        {"add over the head of a run joins it", [](AttributedString& s) { s.addAttribute(bold, true, Range(1, 2)); },
         {{false, {0, 1}}, {true, {1, 3}}, {false, {4, 2}}}, 3},
        {"set replaces the whole dictionary", [](AttributedString& s) { s.setAttributes(attrs({{size, 12}}), Range(2, 1)); },
         {{false, {0, 3}}, {true, {3, 1}}, {false, {4, 2}}}, 3},
        {"an empty range at the end changes nothing", [](AttributedString& s) { s.addAttribute(bold, true, Range(6, 0)); },
         {{false, {0, 2}}, {true, {2, 2}}, {false, {4, 2}}}, 3},
    };
    for (const Case& c : cases) {
        AttributedString s = sample();
        c.write(s);
        std::vector<std::pair<bool, Range>> spans;
        s.enumerateAttribute(bold, Range(0, s.length()), [&](const AttributeValue& v, Range r, bool&) {
            spans.emplace_back(v.boolValue().value_or(false), r);
        });
        EXPECT_EQ(spans, c.boldSpans) << c.what;
        // Spans of one key run on across run borders, so neighbours that were wrongly left
        // unjoined would show only in this count.
        EXPECT_EQ(s.runs().runCount(), c.runs) << c.what;
        // Writes to Bold must leave Size alone, even where they reach unit 5.
        EXPECT_EQ(s.attribute(size, 5).intValue(), 12) << c.what;
    }
}

TEST(AttributedString, SubstringAndAttributedReplacement)
{
    AttributedString s = sample();
    // Attributes move with the text: Bold on units 2-3 of the source lies on units 1-2 of the
    // copy.
    const AttributedString middle = s.attributedSubstring(Range(1, 3));
    EXPECT_EQ(middle.string(), u"aBB"_qs);
    EXPECT_TRUE(middle.attributes(0).value(bold).isEmpty());
    EXPECT_EQ(middle.attribute(bold, 1).boolValue(), true);

    // Attributed text keeps its own attributes when inserted, rather than inheriting. Unit 1 is
    // therefore bold, while unit 3, the old first "a", stays plain.
    s.replaceCharacters(Range(0, 0), middle);
    EXPECT_EQ(s.string(), u"aBBaaBBcc"_qs);
    EXPECT_EQ(s.attribute(bold, 1).boolValue(), true);
    EXPECT_TRUE(s.attribute(bold, 3).isEmpty());

    s.setAttributedString(s); // replacing with itself keeps it
    EXPECT_EQ(s.string(), u"aBBaaBBcc"_qs);
    EXPECT_EQ(s, s.attributedSubstring(Range(0, s.length())));
}

// Batches nest, and only the outermost endEditing() reports. Ranges given inside a batch refer to
// the text as already changed by its earlier edits.
TEST(TextStorage, BatchesReportOnceWithTheWholeChange)
{
    TextStorage storage(u"hello world"_qs);
    std::vector<TextStorageEdit> edits;
    platform::ObserverToken token = storage.addLayoutObserver([&](TextStorage&, const TextStorageEdit& e) { edits.push_back(e); });

    storage.beginEditing();
    storage.replaceCharacters(Range(0, 5), u"hi"_qs);  // "hi world"
    storage.beginEditing();
    storage.addAttribute(bold, true, Range(3, 5));     // "world"
    storage.endEditing();
    EXPECT_TRUE(edits.empty()); // nested end does not report
    storage.endEditing();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_TRUE(edits[0].editedCharacters());
    // The replacement left units 0-1 edited and the attribute units 3-7, so the hull is 0-7. The
    // length change is 2 - 5 = -3.
    EXPECT_EQ(edits[0].editedRange, Range(0, 8));
    EXPECT_EQ(edits[0].changeInLength, -3);
    EXPECT_EQ(storage.lastEdit(), edits[0]); // still readable once the batch is over
    // The pending edit is cleared once reported, while lastEdit() keeps it.
    EXPECT_TRUE(storage.pendingEdit().editedRange.isNotFound());

    // a change outside a batch reports at once; attributes only
    storage.addAttribute(size, 3, Range(0, 2));
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_FALSE(edits[1].editedCharacters());
    EXPECT_EQ(edits[1].editedRange, Range(0, 2));
    EXPECT_EQ(edits[1].changeInLength, 0);

    // writes that change nothing are not reported
    storage.beginEditing();
    // Size is already 3 on these units, the removed key was never set, and the last call inserts
    // nothing, so the batch ends with nothing to report.
    storage.addAttribute(size, 3, Range(0, 2));
    storage.removeAttribute(u"Absent"_qs, Range(0, 8));
    storage.replaceCharacters(Range(4, 0), QString());
    storage.endEditing();
    storage.endEditing(); // unbalanced: ignored
    EXPECT_EQ(edits.size(), 2u);
    EXPECT_EQ(storage.lastEdit(), edits[1]); // an unreported batch does not replace the last one

    // Resetting the token ends the observation, so the next edit must not reach the vector.
    token.reset();
    storage.replaceCharacters(Range(0, 0), u"x"_qs);
    EXPECT_EQ(edits.size(), 2u);
}

// An edited range is kept in the coordinates of the current text, so later edits shift, grow or
// shrink it. In the second case the deletion leaves an empty range at 10, the insertion of 3 units
// at 2 moves it to 13, and the hull is 2 up to 13: start 2, length 11. The length change is -2 + 3
// = 1.
TEST(TextStorage, EditedRangeFollowsLaterEdits)
{
    struct Step {
        Range range;
        qsizetype inserted;
    };
    struct Case {
        std::vector<Step> steps;
        Range edited;
        qsizetype delta;
    };
    // each step replaces `range` of a 20-unit text by `inserted` units of "x"
    const Case cases[] = {
        {{{{2, 0}, 3}, {{10, 0}, 2}}, {2, 10}, 5},   // two insertions: their hull
        {{{{10, 2}, 0}, {{2, 0}, 3}}, {2, 11}, 1},   // a deletion, then an insertion before it moves it
        {{{{5, 5}, 5}, {{6, 2}, 0}}, {5, 3}, -2},    // a deletion inside the first change shrinks it
        {{{{5, 1}, 1}, {{0, 20}, 0}}, {0, 0}, -20},  // everything deleted
    };
    for (const Case& c : cases) {
        TextStorage storage(QString(20, u'.'));
        TextStorageEdit last;
        platform::ObserverToken token = storage.addLayoutObserver([&](TextStorage&, const TextStorageEdit& e) { last = e; });
        // Without the batch each step would be reported by itself, and `last` would hold only the
        // final one.
        storage.beginEditing();
        for (const Step& s : c.steps)
            storage.replaceCharacters(s.range, QString(s.inserted, u'x'));
        storage.endEditing();
        EXPECT_EQ(last.editedRange, c.edited);
        EXPECT_EQ(last.changeInLength, c.delta);
    }
}

// The same folding as within one batch, but across separately reported batches, collected from
// restart() onwards.
TEST(TextStorageChanges, FoldsEveryReportedBatchSinceTheRestart)
{
    struct Step {
        Range range;
        qsizetype inserted; // units of "x"; -1: set an attribute over `range` instead
    };
    struct Case {
        std::vector<Step> steps;
        Range changed;
        qsizetype delta;
    };
    // each step is a batch of its own on a 20-unit text
    const Case cases[] = {
        {{}, Range::none(), 0},
        {{{{2, 0}, 3}, {{10, 0}, 2}}, {2, 10}, 5},
        {{{{10, 2}, 0}, {{2, 0}, 3}}, {2, 11}, 1},
        {{{{4, 2}, -1}}, {4, 2}, 0},
        {{{{4, 2}, -1}, {{0, 1}, 0}}, {0, 5}, -1}, // an attribute change moved by a later deletion
        {{{{5, 1}, 1}, {{0, 20}, 0}}, {0, 0}, -20},
    };
    for (const Case& c : cases) {
        TextStorage storage(QString(20, u'.'));
        storage.replaceCharacters(Range(0, 1), u"y"_qs); // before the restart: not counted
        platform::TextStorageChanges changes;
        changes.restart(storage);
        // In the case with both kinds of step, the attribute change on units 4-5 moves to 3-4 when
        // unit 0 is deleted. Joined with the empty range at 0, it becomes start 0, length 5.
        for (const Step& s : c.steps) {
            if (s.inserted < 0)
                storage.addAttribute(bold, true, s.range);
            else
                storage.replaceCharacters(s.range, QString(s.inserted, u'x'));
        }
        ASSERT_TRUE(changes.isHearing(storage));
        EXPECT_EQ(changes.changes().editedRange, c.changed);
        EXPECT_EQ(changes.changes().changeInLength, c.delta);
        // A restart on the same storage drops what was collected so far.
        changes.restart(storage);
        EXPECT_TRUE(changes.changes().editedRange.isNotFound());
    }
    // Another storage is not heard; a restart on it hears it from then on.
    platform::TextStorageChanges changes;
    TextStorage first(u"abc"_qs);
    TextStorage second(u"abc"_qs);
    changes.restart(first);
    EXPECT_FALSE(changes.isHearing(second));
    changes.restart(second);
    // The collector listened to this storage before, so this shows that the restart let go of it.
    first.replaceCharacters(Range(0, 1), u"z"_qs);
    EXPECT_TRUE(changes.isHearing(second));
    EXPECT_TRUE(changes.changes().editedRange.isNotFound());
}

// Editing observers run while the batch is still open, so their writes widen the edit that layout
// observers then receive. A write made by a layout observer comes too late for that and is
// reported as a second edit.
TEST(TextStorage, ObserverEditsJoinTheBatchOrFollowIt)
{
    TextStorage storage(u"abc"_qs);
    std::vector<TextStorageEdit> layout;
    platform::ObserverToken fixer = storage.addEditingObserver([](TextStorage& s, const TextStorageEdit& e) {
        // Acts on character changes only, so the attribute write made by the layout observer
        // passes by it.
        if (e.editedCharacters())
            s.addAttribute(bold, true, Range(0, s.length())); // joins the batch
    });
    platform::ObserverToken late;
    platform::ObserverToken watcher = storage.addLayoutObserver([&](TextStorage& s, const TextStorageEdit& e) {
        layout.push_back(e);
        if (layout.size() == 1)
            s.addAttribute(size, 1, Range(0, 1)); // reported as its own batch afterwards
    });
    storage.replaceCharacters(Range(3, 0), u"d"_qs);
    ASSERT_EQ(layout.size(), 2u);
    // The insertion alone edits unit 3; the observer's Bold over the whole text widens that to
    // units 0-3, with the length change still 1.
    EXPECT_EQ(layout[0].editedRange, Range(0, 4));
    EXPECT_EQ(layout[0].changeInLength, 1);
    EXPECT_EQ(layout[1].editedRange, Range(0, 1));
    EXPECT_FALSE(layout[1].editedCharacters());
}

TEST(AttributeRuns, ManyRunsStayOrderedThroughEdits)
{
    TextStorage storage(QString(1 << 16, u'a'));
    for (qsizetype i = 0; i < 500; ++i)
        storage.addAttribute(size, int(i), Range(i * 128, 64));
    // Each of the 500 marked stretches of 64 units is followed by an unmarked one, the last
    // reaching to the end of the text: 500 + 500 runs.
    EXPECT_EQ(storage.runs().runCount(), 1000);
    // Unit 3000 lies inside the stretch with Size 23 (2944-3007), so the insertions inherit that
    // value and lengthen the run without adding any.
    for (int i = 0; i < 100; ++i)
        storage.replaceCharacters(Range(3000 + i, 0), u"x"_qs);
    // Units 64-127 are unmarked and 128-191 carry Size 1. Both go, so the unmarked text from 192
    // closes up to 64.
    storage.deleteCharacters(Range(64, 128)); // the end of run 1's gap up to run 2's gap
    EXPECT_EQ(storage.length(), (1 << 16) + 100 - 128);
    // Stretch 499 began at 499 * 128 = 63872; the 100 units inserted and 128 deleted before it
    // move it to 63844.
    EXPECT_EQ(storage.attribute(size, 499 * 128 + 100 - 128).intValue(), 499);
    EXPECT_TRUE(storage.attribute(size, 64).isEmpty());
    // Neighbouring runs with equal attributes must have been joined, whatever edits brought them
    // together.
    for (qsizetype run = 1; run < storage.runs().runCount(); ++run)
        EXPECT_NE(storage.runs().runAttributes(run), storage.runs().runAttributes(run - 1));
}
