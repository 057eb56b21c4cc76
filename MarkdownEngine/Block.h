#pragma once

#include "MarkdownEngine/BlockKind.h"
#include "platform/foundation/Range.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace md {

/// What an edit left unchanged between two texts: the number of equal leading units, and of equal
/// trailing units after them (prefix + suffix never exceeds the shorter length).
struct TextDiff {
    qsizetype prefix = 0;
    qsizetype suffix = 0;

    static TextDiff between(QStringView before, QStringView after);

    /// The diff an edit record gives: `editedRange` is the changed span in the new text, of
    /// `newLength` units. Its prefix and suffix may be shorter than the longest equal ones (a
    /// record can cover more than changed), which costs only a wider reparse.
    static TextDiff ofEdit(platform::Range editedRange, qsizetype newLength)
    {
        return TextDiff {editedRange.location, newLength - editedRange.end()};
    }
};

/// One block of the block split: a run of whole lines (terminators included) with one kind.
/// Two blocks are equal when kind, location and length are equal.
struct Block {
    BlockKind kind = BlockKind::paragraph;
    platform::Range range;

    friend bool operator==(const Block &, const Block &) = default;

    /// The blocks of `text`, in order, tiling it exactly (none for an empty text). Answered from
    /// the one-entry cache when the text is the one split last, else reparsed around the edit
    /// when that is safe, else parsed whole; the cache then holds this text.
    static std::vector<Block> blocks(const QString &text);

    /// As `blocks`, with the diff against `previous` already known: used when the cached text
    /// is `previous` itself (the same shared units), so the texts are not compared twice.
    static std::vector<Block> blocks(const QString &text, const QString &previous, TextDiff diff);

    /// The split `blocks` returns, shared with the cache rather than copied; `previous` and
    /// `diff` as above, a null `previous` compares the texts. The split never changes once returned.
    static std::shared_ptr<const std::vector<Block>> sharedBlocks(const QString &text, const QString *previous,
                                                                  TextDiff diff);

    // ---- Internals, public for the tokenizer, tests and benchmarks ---------------------------

    /// The split of `text` from scratch, without the cache.
    static std::vector<Block> fullParse(QStringView text);

    /// The split of `newUnits` obtained by reparsing only the blocks around the edit that turned
    /// `oldUnits` (split as `oldSplit`) into `newUnits`; none when that cannot be done safely.
    static std::optional<std::vector<Block>> incrementalReparse(QStringView oldUnits,
                                                                const std::vector<Block> &oldSplit,
                                                                QStringView newUnits);
    static std::optional<std::vector<Block>> incrementalReparse(QStringView oldUnits,
                                                                const std::vector<Block> &oldSplit,
                                                                QStringView newUnits, TextDiff diff);

    /// Whether the one-entry cache holds exactly these units.
    static bool isCached(QStringView text);

    /// Empties the one-entry cache, so that the next call parses from scratch (benchmarks of a
    /// cold start).
    static void clearCache();

    /// True when three backticks or "$$" lie wholly inside [max(a - 3, 0), min(b + 3, length)).
    static bool delimiterWindowCheck(QStringView buffer, qsizetype a, qsizetype b);
};

} // namespace md
