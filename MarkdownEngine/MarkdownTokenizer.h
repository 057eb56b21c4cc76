#pragma once

#include "MarkdownEngine/Block.h"
#include "MarkdownEngine/MarkdownToken.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace md {

/// Turns a whole document into its flat token list, block by block on the block split, and
/// answers the questions the editor asks of that list. Tokens of a block are cached by the
/// block's text (at most `blockCacheCapacity` texts, oldest evicted first) and the last
/// document's token list is kept, so that after an edit only the blocks around it are tokenized.
namespace MarkdownTokenizer {

inline constexpr qsizetype blockCacheCapacity = 4096;

/// The document's tokens: for each block in order, its block-level tokens, then its inline
/// tokens (none for fenced code). Ranges are document offsets.
std::vector<MarkdownToken> tokens(const QString &text);

/// As `tokens`, with the edit from `previous` (the text tokenized last) already known, for
/// instance from the text storage's edit record (`TextDiff::ofEdit`): the two texts are then not
/// compared. The diff is used only when `previous` shares its units with the cached text (it is
/// that text, unchanged); otherwise the texts are compared as `tokens` does. Same results.
std::vector<MarkdownToken> tokens(const QString &text, const QString &previous, TextDiff diff);

/// The list `tokens` returns, shared with the document cache rather than copied (the editor's
/// path after each keystroke). `previousText` and `diff` as in `tokens`; a null `previousText`
/// compares the texts. The list never changes once returned.
std::shared_ptr<const std::vector<MarkdownToken>> sharedTokens(const QString &text, const QString *previousText,
                                                               TextDiff diff);

/// True when `range` meets a code block or an inline code span of `text` (an empty range at
/// either end of one counts).
bool isInsideCode(platform::Range range, const QString &text);

/// True when `location` lies in a display or inline formula of `text`, both ends included.
bool isInsideLatex(qsizetype location, const QString &text);

/// The indices of the tokens whose markers show for `selection`: a token holding the caret or
/// ending right before it on the same line; a formula the selection overlaps; and everything
/// inside an active table. Empty when `readOnly`.
std::set<qsizetype> activeTokenIndices(platform::Range selection, const std::vector<MarkdownToken> &tokens,
                                       const QString &text, bool readOnly);

// ---- Internals, public for tests and benchmarks -------------------------------------------

/// The tokens of one block's text, relative to it, through the block-token cache.
std::vector<MarkdownToken> blockTokens(BlockKind kind, QStringView blockText);

/// The tokens of one block's text, relative to it, computed without any cache.
std::vector<MarkdownToken> scanBlock(BlockKind kind, QStringView blockText);

/// Every block's tokens moved to document offsets, in block order.
std::vector<MarkdownToken> fullTokenization(const std::vector<Block> &split, QStringView document);

/// The new document's tokens from the previous document's, re-tokenizing only the blocks
/// around the edit; none when the previous tokens cannot be reused safely.
std::optional<std::vector<MarkdownToken>> incrementalTokenization(QStringView previousUnits,
                                                                  const std::vector<Block> &previousSplit,
                                                                  const std::vector<MarkdownToken> &previousTokens,
                                                                  QStringView newUnits,
                                                                  const std::vector<Block> &newSplit);
std::optional<std::vector<MarkdownToken>> incrementalTokenization(QStringView previousUnits,
                                                                  const std::vector<Block> &previousSplit,
                                                                  const std::vector<MarkdownToken> &previousTokens,
                                                                  QStringView newUnits,
                                                                  const std::vector<Block> &newSplit, TextDiff diff);

/// Empties the block-token cache and the document cache (benchmarks of a cold start).
void clearCaches();

/// Number of texts the block-token cache holds, and whether it holds `blockText`.
qsizetype blockCacheSize();
bool blockCacheContains(QStringView blockText);

} // namespace MarkdownTokenizer

} // namespace md
