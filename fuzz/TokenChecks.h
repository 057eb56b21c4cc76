#pragma once

// The invariants of the block split and of a token list, checked on any text.

#include "FuzzSupport.h"

#include "MarkdownEngine/Block.h"
#include "MarkdownEngine/MarkdownToken.h"
#include "MarkdownEngine/MarkdownTokenizer.h"

#include <vector>

namespace fuzzing {

inline bool sameTokens(const std::vector<md::MarkdownToken>& a, const std::vector<md::MarkdownToken>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].range != b[i].range || a[i].contentRange != b[i].contentRange
            || !(a[i].markerRanges == b[i].markerRanges))
            return false;
    }
    return true;
}

/// Every block's tokens scanned afresh, without any cache, at document offsets.
inline std::vector<md::MarkdownToken> referenceTokens(const QString& text, const std::vector<md::Block>& split)
{
    std::vector<md::MarkdownToken> tokens;
    for (const md::Block& block : split) {
        const QStringView blockText = QStringView(text).mid(block.range.location, block.range.length);
        for (const md::MarkdownToken& token : md::MarkdownTokenizer::scanBlock(block.kind, blockText))
            tokens.push_back(token.shifted(block.range.location));
    }
    return tokens;
}

inline bool within(platform::Range inner, platform::Range outer)
{
    return inner.location >= outer.location && inner.length >= 0 && inner.end() <= outer.end();
}

/// The split tiles the text with non-empty blocks, in order.
inline void checkSplit(const QString& text, const std::vector<md::Block>& split)
{
    qsizetype at = 0;
    for (const md::Block& block : split) {
        FUZZ_CHECK(block.range.location == at, text);
        FUZZ_CHECK(block.range.length > 0, text);
        at = block.range.end();
    }
    FUZZ_CHECK(at == text.size(), text);
}

/// Tokens come block by block; each lies inside its block, its content and markers inside it,
/// the markers in order and apart.
inline void checkTokens(const QString& text, const std::vector<md::Block>& split,
                        const std::vector<md::MarkdownToken>& tokens)
{
    size_t block = 0;
    for (const md::MarkdownToken& token : tokens) {
        while (block < split.size() && token.range.location >= split[block].range.end()
               && !(token.range.length == 0 && token.range.location == split[block].range.end()))
            ++block;
        FUZZ_CHECK(block < split.size(), text);
        FUZZ_CHECK(within(token.range, split[block].range), text);
        FUZZ_CHECK(within(token.contentRange, token.range), text);
        qsizetype previousEnd = token.range.location;
        for (const platform::Range& marker : token.markerRanges) {
            FUZZ_CHECK(within(marker, token.range), text);
            FUZZ_CHECK(marker.location >= previousEnd, text);
            previousEnd = marker.end();
        }
    }
}

} // namespace fuzzing
