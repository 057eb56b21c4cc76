// The incremental paths against a full parse: a document, then edits aimed at the places where
// reuse is most delicate (inside CR LF pairs and surrogate pairs, next to pipes, fences and "$$",
// whole lines taken out) or anywhere at all. After each edit the block reparse, the token reuse
// and the cached entry points must give what a parse from scratch gives.
#include "TokenChecks.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

namespace {

using md::Block;
using md::MarkdownToken;
using md::MarkdownTokenizer::incrementalTokenization;

QString textFrom(FuzzedDataProvider& input, size_t maxLength)
{
    const std::string bytes = input.ConsumeRandomLengthString(maxLength);
    return fuzzing::textFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

/// The offsets where `needle` starts in `text`.
std::vector<qsizetype> occurrences(const QString& text, QStringView needle)
{
    std::vector<qsizetype> found;
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1))
        found.push_back(at);
    return found;
}

std::vector<qsizetype> surrogatePairs(const QString& text)
{
    std::vector<qsizetype> found;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate())
            found.push_back(i);
    }
    return found;
}

/// One edit: `length` units at `location` replaced by `inserted`.
struct Edit {
    qsizetype location = 0;
    qsizetype length = 0;
    QString inserted;
};

Edit nextEdit(FuzzedDataProvider& input, const QString& text)
{
    Edit edit;
    const qsizetype size = text.size();
    const auto anywhere = [&] { return input.ConsumeIntegralInRange<qsizetype>(0, size); };
    const auto pick = [&](const std::vector<qsizetype>& places) -> std::optional<qsizetype> {
        if (places.empty())
            return std::nullopt;
        return places[input.ConsumeIntegralInRange<size_t>(0, places.size() - 1)];
    };
    // Near a construct: from two units before it to two after its end.
    const auto near = [&](QStringView needle) {
        if (const auto at = pick(occurrences(text, needle)))
            return std::clamp<qsizetype>(*at + input.ConsumeIntegralInRange<qsizetype>(-2, needle.size() + 2), 0, size);
        return anywhere();
    };
    switch (input.ConsumeIntegralInRange(0, 7)) {
    case 0: // between CR and LF, or one of them removed
        if (const auto at = pick(occurrences(text, u"\r\n"))) {
            edit.location = *at + input.ConsumeIntegralInRange(0, 1);
            edit.length = input.ConsumeIntegralInRange(0, 1);
            break;
        }
        edit.location = anywhere();
        break;
    case 1: // between the halves of a surrogate pair, or one half removed
        if (const auto at = pick(surrogatePairs(text))) {
            edit.location = *at + input.ConsumeIntegralInRange(0, 1);
            edit.length = input.ConsumeIntegralInRange(0, 1);
            break;
        }
        edit.location = anywhere();
        break;
    case 2:
        edit.location = near(u"|");
        break;
    case 3:
        edit.location = near(u"```");
        break;
    case 4:
        edit.location = near(u"$$");
        break;
    case 5: { // whole lines deleted
        const std::vector<Block> split = Block::fullParse(text);
        if (!split.empty()) {
            const Block& block = split[input.ConsumeIntegralInRange<size_t>(0, split.size() - 1)];
            edit.location = block.range.location;
            edit.length = block.range.length;
        }
        break;
    }
    default:
        edit.location = anywhere();
        edit.length = input.ConsumeIntegralInRange<qsizetype>(0, 8);
        break;
    }
    edit.location = std::min(edit.location, size);
    edit.length = std::min(edit.length, size - edit.location);
    edit.inserted = textFrom(input, 8);
    return edit;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    QString text = textFrom(input, 2048);
    std::vector<Block> split = Block::fullParse(text);
    std::vector<MarkdownToken> tokens = fuzzing::referenceTokens(text, split);
    md::MarkdownTokenizer::tokens(text);
    for (int step = 0; step < 8 && input.remaining_bytes() > 0; ++step) {
        const Edit edit = nextEdit(input, text);
        QString edited = text;
        edited.replace(edit.location, edit.length, edit.inserted);
        const std::vector<Block> fullSplit = Block::fullParse(edited);
        const std::vector<MarkdownToken> fullTokens = fuzzing::referenceTokens(edited, fullSplit);
        const auto report = [&] { return text + QStringLiteral("  ->  ") + edited; };

        if (const auto reparsed = Block::incrementalReparse(text, split, edited))
            FUZZ_CHECK(*reparsed == fullSplit, report());
        if (const auto reused = incrementalTokenization(text, split, tokens, edited, fullSplit))
            FUZZ_CHECK(fuzzing::sameTokens(*reused, fullTokens), report());
        FUZZ_CHECK(fuzzing::sameTokens(md::MarkdownTokenizer::tokens(edited), fullTokens), report());
        FUZZ_CHECK(Block::blocks(edited) == fullSplit, report());

        text = edited;
        split = fullSplit;
        tokens = fullTokens;
    }
    return 0;
}
