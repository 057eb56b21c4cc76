#pragma once

#include "MarkdownEngine/InlineNode.h"
#include "MarkdownEngine/MarkdownToken.h"

#include <QStringView>

#include <vector>

namespace md {

/// The inline parser: code spans, backslash escapes, wiki links, image embeds, links, images,
/// inline LaTeX, strikethrough and emphasis by delimiter runs, in that order of precedence.
/// Stateless; every range is relative to the text it is given. Every construct found gives one
/// node, however emphases overlap (a construct that several crossing emphases hold whole is a
/// child of the smallest of them), so nodes and tokens stay linear in the text; no deep recursion.
namespace InlineParser {

/// The inline nodes of `text`, laid end to end over it (text nodes fill the gaps); none for an
/// empty text.
std::vector<InlineNode> parse(QStringView text);

/// Appends the tokens of `text`'s inline nodes (what flattening `parse(text)` depth first, a node
/// before its children, gives), every range moved by `offset`. The tokenizer's path: it builds
/// no node tree.
void appendTokens(QStringView text, qsizetype offset, std::vector<MarkdownToken> &out);

/// Whether the content between two "$" reads as TeX rather than as money or prose: no plain
/// number; TeX symbols within a word limit, or one to three ASCII letters.
bool isPlausibleLatex(QStringView content);

/// An optional sign, digits with "," only before groups of three, an optional "." and digits.
bool isNumberLiteral(QStringView text);

/// Number of units of `text` that are TeX symbols ("\", "^", "_", "{", "}", "=", "+", "-", "*",
/// "/", "<", ">").
qsizetype latexSymbolCount(QStringView text);

} // namespace InlineParser

} // namespace md
