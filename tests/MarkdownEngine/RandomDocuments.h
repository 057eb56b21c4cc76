#pragma once

// Random Markdown documents and edits for the property tests: lines built from the dialect's
// constructs and the near misses around them, joined by every kind of line terminator.

#include "platform/foundation/Range.h"

#include <QString>

#include <iterator>
#include <random>

namespace md::testing {

inline const char16_t *const lineFragments[] = {
    u"# Heading", u"###### six", u"####### seven", u"  ## indented", u"#no space", u"> quote", u">> nested",
    u"   > three", u"    > four", u"- item", u"* star item", u"+ plus", u"1. first", u"12) twelfth",
    u"- [ ] task", u"- [x] done", u"  - nested", u"\u0663. arabic", u"```", u"```js", u"  ```", u"$$",
    u"$$ x = y $$", u"$$ open", u"| a | b |", u"|---|---|", u"| :-: |", u"|x|", u"---", u"***", u"___",
    u"- - -", u"", u"   ", u"\t", u"\u00a0", u"text *em* and **bold**", u"`code` and ``more``",
    u"[link](url) ![img](p.png)", u"[[Wiki|id]] and ![[pic|200]]", u"~~strike~~", u"$x^2$ costs $5",
    u"\\* escaped", u"_a_ b_c_d", u"a*b*c", u"***x*** **y*", u"plain words", u"\U0001F600 emoji *e*",
    u"unclosed `tick", u"[half", u"*a _b* c_",
};

inline const char16_t *const terminators[] = {u"\n", u"\n", u"\n", u"\n", u"\n", u"\r\n", u"\r", u"\u2028", u"\u0085", u"\u2029"};

inline const char16_t editUnits[] = u"`$# \n|-*_>[]()~x\r1.\\!:";

/// One to 24 lines of fragments.
inline QString randomDocument(std::mt19937 &rng)
{
    std::uniform_int_distribution<int> lineCount(1, 24);
    std::uniform_int_distribution<size_t> fragment(0, std::size(lineFragments) - 1);
    std::uniform_int_distribution<size_t> terminator(0, std::size(terminators) - 1);
    QString text;
    const int lines = lineCount(rng);
    for (int i = 0; i < lines; ++i) {
        text += QString::fromUtf16(lineFragments[fragment(rng)]);
        if (i + 1 < lines || rng() % 2 == 0)
            text += QString::fromUtf16(terminators[terminator(rng)]);
    }
    return text;
}

/// A replacement of up to three units of a text by up to three units of Markdown syntax.
struct TextEdit {
    platform::Range range;
    QString replacement;

    QString appliedTo(const QString &text) const
    {
        QString edited = text;
        edited.replace(range.location, range.length, replacement);
        return edited;
    }
};

inline TextEdit randomTextEdit(const QString &text, std::mt19937 &rng)
{
    const qsizetype at = qsizetype(rng() % (text.size() + 1));
    const qsizetype removed = std::min<qsizetype>(qsizetype(rng() % 4), text.size() - at);
    const int inserted = int(rng() % 4);
    QString insertion;
    for (int i = 0; i < inserted; ++i)
        insertion += QChar(editUnits[rng() % (std::size(editUnits) - 1)]);
    return {platform::Range(at, removed), insertion};
}

/// `text` after a random edit.
inline QString randomEdit(const QString &text, std::mt19937 &rng)
{
    return randomTextEdit(text, rng).appliedTo(text);
}

/// `text` after a random edit; `editedRange` receives the changed span in the new text, as a text
/// storage's edit record would give it.
inline QString randomEdit(const QString &text, std::mt19937 &rng, platform::Range &editedRange)
{
    const TextEdit edit = randomTextEdit(text, rng);
    editedRange = platform::Range(edit.range.location, edit.replacement.size());
    return edit.appliedTo(text);
}

} // namespace md::testing
