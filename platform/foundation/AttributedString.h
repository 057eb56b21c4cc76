#pragma once

#include "platform/foundation/AttributeRuns.h"
#include "platform/foundation/AttributeValue.h"
#include "platform/foundation/Range.h"

#include <QFlags>
#include <QString>

#include <functional>

namespace platform {

/// UTF-16 text with a dictionary of attributes on every unit. Ranges passed in are clamped
/// into the text.
class AttributedString {
public:
    enum EditAction : unsigned {
        editedAttributes = 1u << 0,
        editedCharacters = 1u << 1,
    };
    Q_DECLARE_FLAGS(EditActions, EditAction)

    AttributedString() = default;
    /// `text` with `attributes` on every unit.
    explicit AttributedString(const QString& text, const Attributes& attributes = {});
    virtual ~AttributedString() = default;
    AttributedString(const AttributedString&) = default;
    AttributedString& operator=(const AttributedString&) = default;

    /// The text; the reference stays valid until the next change of the characters.
    const QString& string() const { return text; }
    qsizetype length() const { return text.size(); }

    /// The attributes at `index`, and in `effectiveRange` the longest span around it that has
    /// exactly these attributes. At or past the end: empty attributes and an empty range there.
    Attributes attributes(qsizetype index, Range* effectiveRange = nullptr) const;
    /// The value of `key` at `index` (empty when absent), and in `effectiveRange` the longest
    /// span around it, within `limit` (the whole text by default), with an equal value.
    AttributeValue attribute(const QString& key, qsizetype index, Range* effectiveRange = nullptr,
                             Range limit = Range::none()) const;

    /// Calls `body(value, range, stop)` for each span of `range` over which `key` keeps one value
    /// (the empty value where it is absent); neighbouring spans always differ. Set `stop` to end.
    void enumerateAttribute(const QString& key, Range range,
                            const std::function<void(const AttributeValue&, Range, bool& stop)>& body) const;
    /// Whether any unit of the text carries `key`. After the first question about a key this
    /// costs no walk over the text (see `AttributeRuns::containsKey`).
    bool containsAttribute(const QString& key) const { return attributeRuns.containsKey(key); }
    /// Calls `body(attributes, range, stop)` for each run of `range`, clipped to it.
    void enumerateAttributes(Range range, const std::function<void(const Attributes&, Range, bool& stop)>& body) const;

    AttributedString attributedSubstring(Range range) const;

    /// Replaces the characters of `range` with `replacement`. The new characters take the
    /// attributes of the first replaced character, or for an insertion those of the character
    /// before it (of the first character at position 0; none in an empty text).
    void replaceCharacters(Range range, const QString& replacement);
    /// Replaces the characters of `range` with `replacement` and its attributes.
    void replaceCharacters(Range range, const AttributedString& replacement);
    void insert(qsizetype index, const AttributedString& inserted) { replaceCharacters(Range(index, 0), inserted); }
    void append(const AttributedString& appended) { replaceCharacters(Range(length(), 0), appended); }
    void deleteCharacters(Range range) { replaceCharacters(range, QString()); }
    void setAttributedString(const AttributedString& other) { replaceCharacters(Range(0, length()), other); }

    /// Makes `attributes` the whole dictionary of every unit of `range`.
    void setAttributes(const Attributes& attributes, Range range);
    /// Sets `key` to `value` over `range` (an empty value removes it), keeping other keys.
    void addAttribute(const QString& key, const AttributeValue& value, Range range);
    /// Sets each entry of `attributes` over `range`, keeping other keys.
    void addAttributes(const Attributes& attributes, Range range);
    void removeAttribute(const QString& key, Range range);

    /// The run list (for inspection; neighbouring runs always differ).
    const AttributeRuns& runs() const { return attributeRuns; }

    friend bool operator==(const AttributedString& a, const AttributedString& b)
    {
        return a.text == b.text && a.attributeRuns == b.attributeRuns;
    }

protected:
    /// Called after each change that altered something: `range` is the changed span in the
    /// new text, `changeInLength` the change of the text's length. Not called for writes that
    /// leave every character and attribute as it was.
    virtual void didEdit(EditActions actions, Range range, qsizetype changeInLength);

private:
    Range clamped(Range range) const;
    void modifyAttributes(Range range, const std::function<void(Attributes&)>& change);
    Attributes attributesForReplacing(Range range) const;

    QString text;
    AttributeRuns attributeRuns;
};

} // namespace platform

Q_DECLARE_OPERATORS_FOR_FLAGS(platform::AttributedString::EditActions)
