#pragma once

#include <QtGlobal>

namespace md {

/// The kind of a block of the block split. The order is part of the contract.
enum class BlockKind : quint8 {
    paragraph,
    heading,
    blockquote,
    list,
    fencedCode,
    blockLatex,
    table,
    thematicBreak,
    blank,
};

/// Lets the kind key a QHash or QSet (std::hash already covers enumerations).
inline size_t qHash(BlockKind kind, size_t seed = 0) noexcept
{
    return static_cast<size_t>(kind) ^ seed;
}

} // namespace md
