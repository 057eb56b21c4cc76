// The block split and the token list of arbitrary UTF-16 text: the split tiles the text, every
// token lies inside its block and its markers inside it, and the cached entry points give what a
// scan from scratch gives.
#include "TokenChecks.h"

#include "MarkdownEngine/MarkdownAST.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace md;
    const QString text = fuzzing::textFromBytes(data, size);
    const std::vector<Block> split = Block::fullParse(text);
    fuzzing::checkSplit(text, split);
    FUZZ_CHECK(Block::blocks(text) == split, text);

    const std::vector<MarkdownToken> reference = fuzzing::referenceTokens(text, split);
    fuzzing::checkTokens(text, split, reference);
    FUZZ_CHECK(fuzzing::sameTokens(MarkdownTokenizer::tokens(text), reference), text);
    FUZZ_CHECK(fuzzing::sameTokens(MarkdownTokenizer::fullTokenization(split, text), reference), text);

    // The queries the editor asks on every selection change, at a few places.
    for (qsizetype at : {qsizetype(0), text.size() / 2, text.size()}) {
        const platform::Range caret(at, 0);
        for (qsizetype index : MarkdownTokenizer::activeTokenIndices(caret, reference, text, false))
            FUZZ_CHECK(index >= 0 && index < qsizetype(reference.size()), text);
        (void)MarkdownTokenizer::isInsideCode(caret, text);
        (void)MarkdownTokenizer::isInsideLatex(at, text);
    }
    FUZZ_CHECK(MarkdownAST::parse(text).size() == split.size(), text);
    return 0;
}
