/*
 * Finds listed words by plain, case-sensitive text search, keeps the hits that stand as whole
 * words inside the requested range, and returns them in text order, so that results are
 * predictable without a dictionary.
 */
#pragma once

// A spell checker for tests: every whole occurrence of one of its words is misspelled.

#include "platform/ui/SpellChecker.h"

#include <QStringList>

#include <algorithm>

namespace testsupport {

class WordListSpellChecker final : public platform::SpellChecker {
public:
    explicit WordListSpellChecker(QStringList words) : words_(std::move(words)) {}

    std::vector<platform::Range> misspelledRanges(const QString &text, platform::Range range) const override
    {
        std::vector<platform::Range> found;
        for (const QString &word : words_) {
            for (qsizetype at = text.indexOf(word, range.location); at >= 0 && at + word.size() <= range.end();
                 at = text.indexOf(word, at + 1)) {
                // Neighbours are read from the full text, even outside the range, so a range
                // starting mid-word yields no false hit. For "cat" in "concat cat", the hit at 3
                // follows a letter and is dropped; the one at 7 is kept.
                const bool startsWord = at == 0 || !text.at(at - 1).isLetterOrNumber();
                const qsizetype end = at + word.size();
                const bool endsWord = end == text.size() || !text.at(end).isLetterOrNumber();
                if (startsWord && endsWord)
                    found.emplace_back(at, word.size());
            }
        }
        // Hits were gathered word by word, so they need ordering by position.
        std::sort(found.begin(), found.end(),
                  [](const platform::Range &a, const platform::Range &b) { return a.location < b.location; });
        return found;
    }

private:
    QStringList words_;
};

} // namespace testsupport
