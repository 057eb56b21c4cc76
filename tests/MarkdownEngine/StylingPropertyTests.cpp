// Restyling only the paragraphs an edit dirties leaves the same attributes as styling the whole
// edited document afresh.

#include "ParseTestSupport.h"
#include "QtPrinters.h"
#include "RandomDocuments.h"
#include "StylingTestSupport.h"
#include "MarkdownEngine/Block.h"
#include "platform/foundation/StringRules.h"

#include <gtest/gtest.h>

#include <QSet>

#include <random>

using namespace md;
using namespace styling_test;
using md::testing::printable;
using platform::Range;

namespace {

// Lines whose styling reaches past a single construct: links, bare addresses, nested blocks.
const char16_t *const stylingFragments[] = {
    u"see https://example.com/a?b=1 now", u"www.example.org and [x](https://y.io)", u"**bold `code` bold**",
    u"- [ ] task *em*", u"> - [x] quoted task", u"```\ncode line\n```", u"[[Wiki]] [[Other|id7]]",
    u"[partial](https://unfinished", u"~~gone~~ and *kept*", u"> > deep `q`",
};

QString randomStylingDocument(std::mt19937 &rng)
{
    QString text = md::testing::randomDocument(rng);
    if (rng() % 2 == 0) {
        const qsizetype at = platform::lineRange(text, qsizetype(rng() % (text.size() + 1))).location;
        text.insert(at, QString::fromUtf16(stylingFragments[rng() % std::size(stylingFragments)]) + u'\n');
    }
    return text;
}

Range paragraphAt(const QString &text, qsizetype location)
{
    return platform::paragraphRange(text, Range(location, 0));
}

// The paragraphs that cover an edited range.
std::vector<Range> editedParagraphRanges(const QString &text, Range edited)
{
    std::vector<Range> ranges;
    if (text.isEmpty() || edited.isNotFound())
        return ranges;
    const qsizetype end = std::min(text.size(), edited.end());
    qsizetype start = edited.location >= text.size() ? std::max<qsizetype>(text.size() - 1, 0) : edited.location;
    if (start >= end)
        return {paragraphAt(text, start)};
    while (start < end) {
        const Range paragraph = paragraphAt(text, start);
        ranges.push_back(paragraph);
        if (paragraph.end() <= start)
            break;
        start = paragraph.end();
    }
    return ranges;
}

// Moves a range of the text before `edit` to where it lies after it, clipped to `length`.
Range throughEdit(Range range, const md::testing::TextEdit &edit, qsizetype length)
{
    const qsizetype delta = edit.replacement.size() - edit.range.length;
    const auto map = [&](qsizetype at) { return at <= edit.range.location ? at : std::max(edit.range.location, at + delta); };
    const qsizetype start = std::clamp<qsizetype>(map(range.location), 0, length);
    return Range(start, std::clamp<qsizetype>(map(range.end()), start, length) - start);
}

struct EditedDocument {
    QString textBefore;
    std::vector<MarkdownToken> tokensBefore;
    std::set<qsizetype> activeBefore;
    md::testing::TextEdit edit;
    QString text;
    std::vector<MarkdownToken> tokens;
    std::set<qsizetype> active;
    qsizetype caret = 0;
};

// What the editor restyles after an edit: the caret's paragraph and its neighbours, the edited
// paragraphs (the whole text when the number of fences changed), the paragraphs of formula and
// embed tokens and those of the tokens active now or before (both sets indexing the new tokens).
std::vector<Range> editorDirtyRanges(const EditedDocument &d)
{
    const QString &text = d.text;
    std::vector<Range> dirty;
    const Range paragraph = paragraphAt(text, d.caret);
    dirty.push_back(paragraph.location >= 1 ? paragraphAt(text, paragraph.location - 1) : Range::none());
    dirty.push_back(paragraph);
    dirty.push_back(paragraph.end() < text.size() ? paragraphAt(text, paragraph.end()) : Range::none());
    for (const Range &range : editedParagraphRanges(text, Range(d.edit.range.location, d.edit.replacement.size())))
        dirty.push_back(range);
    if (text.count(u"```"_qs) != d.textBefore.count(u"```"_qs))
        dirty = {Range(0, text.size())};
    for (const MarkdownTokenKind kind :
         {MarkdownTokenKind::inlineLatex, MarkdownTokenKind::blockLatex, MarkdownTokenKind::imageEmbed}) {
        for (const MarkdownToken &token : d.tokens) {
            if (token.kind == kind)
                dirty.push_back(platform::paragraphRange(text, token.range));
        }
    }
    std::set<qsizetype> either = d.active;
    either.insert(d.activeBefore.begin(), d.activeBefore.end());
    for (const qsizetype index : either) {
        if (index >= qsizetype(d.tokens.size()))
            continue;
        const MarkdownToken &token = d.tokens[size_t(index)];
        dirty.push_back(platform::paragraphRange(text, token.range));
        if (token.kind == MarkdownTokenKind::codeBlock || token.kind == MarkdownTokenKind::blockLatex) {
            for (const Range &marker : token.markerRanges)
                dirty.push_back(platform::paragraphRange(text, marker));
        }
    }
    return dirty;
}

qsizetype fenceLineCount(const QString &text)
{
    qsizetype count = 0;
    platform::enumerateLines(text, Range(0, text.size()), [&](const platform::LineBounds &line) {
        if (QStringView(text).mid(line.start).startsWith(u"```"))
            ++count;
    });
    return count;
}

// The editor's ranges and what they miss: a fence that stops being one when text is joined onto
// its line (three backticks still in the text); formulas and embeds that the edit ended (a
// deleted "$$" re-pairs every later delimiter); and lines whose look depends on their whole
// block (a quote's last line, an unclosed fence whose fences show while the caret is anywhere
// in it), so the blocks the ranges meet are restyled whole, as split after the edit and before.
std::vector<Range> soundDirtyRanges(const EditedDocument &d)
{
    const QString &text = d.text;
    if (fenceLineCount(text) != fenceLineCount(d.textBefore))
        return {Range(0, text.size())};
    std::vector<Range> dirty = editorDirtyRanges(d);
    const auto moved = [&](Range range) { return throughEdit(range, d.edit, text.size()); };
    for (const MarkdownToken &token : d.tokensBefore) {
        if (token.kind == MarkdownTokenKind::inlineLatex || token.kind == MarkdownTokenKind::blockLatex
            || token.kind == MarkdownTokenKind::imageEmbed)
            dirty.push_back(platform::paragraphRange(text, moved(token.range)));
    }
    const std::vector<Range> paragraphs = dirty;
    const auto meetsDirty = [&](Range block) {
        return std::any_of(paragraphs.begin(), paragraphs.end(), [&](Range r) {
            const Range overlap = r.intersection(block);
            return !overlap.isNotFound() && overlap.length > 0;
        });
    };
    for (const Block &block : Block::fullParse(text)) {
        if (meetsDirty(block.range))
            dirty.push_back(block.range);
    }
    for (const Block &block : Block::fullParse(d.textBefore)) {
        if (meetsDirty(moved(block.range)))
            dirty.push_back(platform::paragraphRange(text, moved(block.range)));
    }
    return dirty;
}

std::set<qsizetype> activeAt(const QString &text, qsizetype caret)
{
    return MarkdownTokenizer::activeTokenIndices(Range(caret, 0), MarkdownTokenizer::tokens(text), text, false);
}

// The keys whose values differ between two attribute dictionaries.
std::string differingKeys(const platform::Attributes &a, const platform::Attributes &b)
{
    std::string keys;
    QSet<QString> all(a.keyBegin(), a.keyEnd());
    all.unite(QSet<QString>(b.keyBegin(), b.keyEnd()));
    for (const QString &key : all) {
        if (a.value(key) != b.value(key))
            keys += " " + key.toStdString();
    }
    return keys;
}

} // namespace

TEST(StylingProperty, RestylingTheDirtyRangesEqualsStylingTheWholeDocument)
{
    std::mt19937 rng(20261219);
    for (int document = 0; document < 100; ++document) {
        EditedDocument d;
        d.text = randomStylingDocument(rng);
        StyledView editor(d.text);
        for (int step = 0; step < 5; ++step) {
            // The edit replaces the selection, which the editor styled as it was made.
            d.textBefore = d.text;
            d.edit = md::testing::randomTextEdit(d.text, rng);
            d.tokensBefore = MarkdownTokenizer::tokens(d.text);
            d.activeBefore = MarkdownTokenizer::activeTokenIndices(d.edit.range, d.tokensBefore, d.text, false);
            editor.restyle({Range(0, d.text.size())}, d.edit.range.location, d.activeBefore);

            editor.storage().replaceCharacters(d.edit.range, d.edit.replacement);
            d.text = editor.text();
            d.caret = d.edit.range.location + d.edit.replacement.size();
            d.tokens = MarkdownTokenizer::tokens(d.text);
            d.active = activeAt(d.text, d.caret);
            const std::vector<Range> dirty = soundDirtyRanges(d);
            editor.restyle(dirty, d.caret, d.active);

            StyledView fresh(d.text);
            fresh.restyle({Range(0, d.text.size())}, d.caret, d.active);
            const qsizetype difference = firstDifference(snapshot(editor.storage()), snapshot(fresh.storage()));
            ASSERT_EQ(difference, -1) << "before: " << printable(d.textBefore) << "\nafter:  " << printable(d.text)
                                      << "\ncaret " << d.caret << ", dirty " << ::testing::PrintToString(dirty)
                                      << "\nfirst difference at unit " << difference << ":"
                                      << differingKeys(editor.storage().attributes(difference),
                                                       fresh.storage().attributes(difference));
        }
    }
}
