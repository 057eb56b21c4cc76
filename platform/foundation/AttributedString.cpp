/*
 * Keeps a text and its attribute runs in step. Ranges are clamped first, then readers look up runs
 * by index and editors change the text and the runs together. Attribute writers share
 * modifyAttributes, while both replaceCharacters overloads update the text, then the runs. didEdit
 * comes last, so an override sees the finished edit.
 */
#include "platform/foundation/AttributedString.h"

#include <algorithm>

namespace platform {

AttributedString::AttributedString(const QString& t, const Attributes& attributes)
    : text(t), attributeRuns(t.size(), attributes)
{
}

// The length is limited by what is left after the clamped start, so the end cannot pass the text:
// in 8 units, (5, 10) becomes (5, 3) and (12, 4) becomes (8, 0).
Range AttributedString::clamped(Range range) const
{
    const qsizetype from = std::clamp<qsizetype>(range.location, 0, length());
    return Range(from, std::clamp<qsizetype>(range.length, 0, length() - from));
}

void AttributedString::didEdit(EditActions, Range, qsizetype) {}

Attributes AttributedString::attributes(qsizetype index, Range* effectiveRange) const
{
    if (index < 0 || index >= length()) {
        if (effectiveRange)
            *effectiveRange = Range(std::clamp<qsizetype>(index, 0, length()), 0);
        return {};
    }
    const qsizetype run = attributeRuns.runIndexAt(index);
    if (effectiveRange)
        *effectiveRange = attributeRuns.runRange(run);
    return attributeRuns.runAttributes(run);
}

AttributeValue AttributedString::attribute(const QString& key, qsizetype index, Range* effectiveRange, Range limit) const
{
    const Range bounds = limit.isNotFound() ? Range(0, length()) : clamped(limit);
    if (index < 0 || index >= length()) {
        if (effectiveRange)
            *effectiveRange = Range(std::clamp<qsizetype>(index, 0, length()), 0);
        return {};
    }
    const qsizetype run = attributeRuns.runIndexAt(index);
    // A missing key gives the empty value, so runs without the key join up just like runs with an
    // equal value.
    const AttributeValue value = attributeRuns.runAttributes(run).value(key);
    if (effectiveRange) {
        // Neighbouring runs may differ only in other keys, so the span grows outward run by run
        // while this key's value stays equal, stopping at the limit. With runs 0-3, 3-5 and 5-8
        // all equal, index 4 and limit (2, 5), it reaches 0-8 and is then clipped to (2, 5).
        qsizetype first = run;
        while (first > 0 && attributeRuns.runRange(first).location > bounds.location
               && attributeRuns.runAttributes(first - 1).value(key) == value)
            --first;
        qsizetype last = run;
        while (last + 1 < attributeRuns.runCount() && attributeRuns.runRange(last).end() < bounds.end()
               && attributeRuns.runAttributes(last + 1).value(key) == value)
            ++last;
        const Range span(attributeRuns.runRange(first).location,
                         attributeRuns.runRange(last).end() - attributeRuns.runRange(first).location);
        // An index outside the limit can leave nothing in common; the caller still gets the value,
        // with an empty range at the index.
        const Range clipped = span.intersection(bounds);
        *effectiveRange = clipped.isNotFound() ? Range(index, 0) : clipped;
    }
    return value;
}

void AttributedString::enumerateAttributes(Range range,
                                           const std::function<void(const Attributes&, Range, bool&)>& body) const
{
    const Range r = clamped(range);
    if (r.length == 0)
        return;
    bool stop = false;
    for (qsizetype run = attributeRuns.runIndexAt(r.location); run < attributeRuns.runCount() && !stop; ++run) {
        const Range span = attributeRuns.runRange(run).intersection(r);
        if (span.isNotFound() || span.length == 0)
            break;
        body(attributeRuns.runAttributes(run), span, stop);
    }
}

void AttributedString::enumerateAttribute(const QString& key, Range range,
                                          const std::function<void(const AttributeValue&, Range, bool&)>& body) const
{
    const Range r = clamped(range);
    if (r.length == 0)
        return;
    bool stop = false;
    // A span is reported only when a differing value follows or the runs end, so body runs one
    // step behind the loop. For runs 0-3 and 3-5 with the same kern and 5-8 without, it gets (0,
    // 5), then (5, 3) with the empty value.
    AttributeValue current;
    Range currentRange = Range::none();
    for (qsizetype run = attributeRuns.runIndexAt(r.location); run < attributeRuns.runCount(); ++run) {
        const Range span = attributeRuns.runRange(run).intersection(r);
        if (span.isNotFound() || span.length == 0)
            break;
        const AttributeValue value = attributeRuns.runAttributes(run).value(key);
        if (!currentRange.isNotFound() && value == current) {
            currentRange.length += span.length;
            continue;
        }
        if (!currentRange.isNotFound()) {
            body(current, currentRange, stop);
            if (stop)
                return;
        }
        current = value;
        currentRange = span;
    }
    if (!currentRange.isNotFound())
        body(current, currentRange, stop);
}

AttributedString AttributedString::attributedSubstring(Range range) const
{
    const Range r = clamped(range);
    AttributedString out;
    out.text = text.mid(r.location, r.length);
    out.attributeRuns = attributeRuns.slice(r);
    return out;
}

// Expects a clamped range. An insertion at 4 takes the attributes of index 3, one at 0 those of
// index 0.
Attributes AttributedString::attributesForReplacing(Range range) const
{
    if (length() == 0)
        return {};
    if (range.length > 0)
        return attributes(range.location);
    return attributes(range.location > 0 ? range.location - 1 : 0);
}

void AttributedString::replaceCharacters(Range range, const QString& replacement)
{
    const Range r = clamped(range);
    if (r.length == 0 && replacement.isEmpty())
        return;
    // Must be read before the edit, while the range still points at the old characters.
    const Attributes inherited = attributesForReplacing(r);
    text.replace(r.location, r.length, replacement);
    attributeRuns.replace(r, replacement.size(), inherited);
    // Replacing 3 units at 2 by 5 reports (2, 5) and a change of 2; a deletion reports an empty
    // range and a negative change.
    didEdit(editedCharacters | editedAttributes, Range(r.location, replacement.size()), replacement.size() - r.length);
}

void AttributedString::replaceCharacters(Range range, const AttributedString& replacement)
{
    const Range r = clamped(range);
    if (r.length == 0 && replacement.length() == 0)
        return;
    // Copy first: `replacement` may be this very string.
    const QString newText = replacement.text;
    const AttributeRuns newRuns = replacement.attributeRuns;
    text.replace(r.location, r.length, newText);
    attributeRuns.replace(r, newRuns);
    didEdit(editedCharacters | editedAttributes, Range(r.location, newText.size()), newText.size() - r.length);
}

void AttributedString::modifyAttributes(Range range, const std::function<void(Attributes&)>& change)
{
    const Range changed = attributeRuns.modify(clamped(range), change);
    // The attribute writers all end here, so one check decides whether an edit is reported; the
    // length change is 0 since no character moves.
    if (!changed.isNotFound())
        didEdit(editedAttributes, changed, 0);
}

void AttributedString::setAttributes(const Attributes& attributes, Range range)
{
    modifyAttributes(range, [&attributes](Attributes& a) { a = attributes; });
}

void AttributedString::addAttribute(const QString& key, const AttributeValue& value, Range range)
{
    modifyAttributes(range, [&](Attributes& a) {
        // An empty value removes the key instead of being stored, so the dictionary equals one
        // that never had it.
        if (value.isEmpty())
            a.remove(key);
        else
            a.insert(key, value);
    });
}

void AttributedString::addAttributes(const Attributes& attributes, Range range)
{
    modifyAttributes(range, [&attributes](Attributes& a) {
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
            if (it.value().isEmpty())
                a.remove(it.key());
            else
                a.insert(it.key(), it.value());
        }
    });
}

void AttributedString::removeAttribute(const QString& key, Range range)
{
    modifyAttributes(range, [&key](Attributes& a) { a.remove(key); });
}

} // namespace platform
