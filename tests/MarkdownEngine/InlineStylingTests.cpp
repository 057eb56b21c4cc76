/*
 * Styles short Markdown texts and compares the attributes that result with expected ones, covering
 * the caret rule, collapsed markers, emphasis, code, links and unfinished brackets. A typical test
 * walks a table whose rows give a text and a caret; a Styled built from the two holds the styling
 * runs and the final attributes, which expectOver and expectAll compare over ranges. Ranges and
 * carets count UTF-16 units, so an emoji takes two, and a caret of -1 leaves the constructs
 * inactive. The closing tests use no hand-written attributes: one compares whole styling with
 * styling by paragraph, the other compares the unfinished-link search with regular expressions.
 */
#include "RandomDocuments.h"
#include "StylerTestSupport.h"

#include "MarkdownEngine/MarkdownAttributeKeys.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/StringRules.h"

#include <QRandomGenerator>

using namespace md;
using namespace md::testing;
using namespace Qt::StringLiterals;
using platform::AttributeValue;
using platform::Color;
using platform::Font;
using platform::Range;
namespace Name = platform::AttributeName;
namespace Key = md::AttributeKey;

namespace {

/// A resolver that counts its calls and answers with a fixed resolution.
class FixedResolver final : public WikiLinkResolver {
public:
    explicit FixedResolver(std::optional<WikiLinkResolution> answer) : answer(std::move(answer)) {}
    // Records the arguments before answering, so a test can check what was asked for and also that
    // nothing was asked.
    std::optional<WikiLinkResolution> resolve(const QString &target, Range range) override
    {
        targets.push_back(target);
        ranges.push_back(range);
        return answer;
    }
    // Constant, which fits a resolver whose answer these tests never change after construction.
    Fingerprint fingerprint() override { return 0; }

    // Empty when the link has no resolution at all, which differs from a resolution whose second
    // field is false.
    std::optional<WikiLinkResolution> answer;
    // Grows in step with ranges, one entry per call, so the same index in both describes the same
    // call.
    std::vector<QString> targets;
    std::vector<Range> ranges;
};

// Takes the default configuration and shares the resolver with it, so the caller's own pointer
// still reaches the recorded calls once styling is done.
MarkdownEditorConfiguration withResolver(const std::shared_ptr<FixedResolver> &resolver)
{
    MarkdownEditorConfiguration configuration = MarkdownEditorConfiguration::defaultValue();
    configuration.services.wikiLinks = resolver;
    return configuration;
}

// Supplies the expected colours from the default theme, built once on the first call. The
// comparisons hold only for texts styled with a configuration that uses this same theme.
const MarkdownEditorTheme &theme()
{
    static const MarkdownEditorTheme value = MarkdownEditorTheme::defaultValue();
    return value;
}

} // namespace

// Calls isActive directly on a context, without styling anything, so a failure here points at the
// rule itself and not at a construct that relies on it.
TEST(StylerCaretRule, ActiveInsideOrRightAfterTheLastCharacterOfItsLine)
{
    struct Case {
        const char16_t *text;
        Range range;
        qsizetype caret;
        bool active;
    };
    // Range {1, 3} covers units 1 to 3 and ends at 4: carets 1, 3 and 4 are active, 0 and 5 are
    // not. When the range takes in its line terminator, as {0, 3} does in "ab\ncd", the end at 3
    // already lies on the next line and is inactive, while 2 is still active. An empty range is
    // inactive even with the caret on it.
    const Case cases[] = {
        {u"abcdef", {1, 3}, 1, true},   {u"abcdef", {1, 3}, 3, true},  {u"abcdef", {1, 3}, 4, true},
        {u"abcdef", {1, 3}, 5, false},  {u"abcdef", {1, 3}, 0, false}, {u"abcdef", {1, 3}, -1, false},
        {u"ab\ncd", {0, 3}, 3, false},  {u"ab\rcd", {0, 3}, 3, false}, {u"ab\r\ncd", {0, 4}, 4, false},
        {u"ab\ncd", {0, 3}, 2, true},   {u"abc", {1, 0}, 1, false},    {u"a😀", {1, 2}, 3, true},
        {u"abc", {0, 3}, -1, false},
    };
    for (const Case &c : cases) {
        const MarkdownASTStyler::Ctx ctx = MarkdownASTStyler::makeCtx(
            QString::fromUtf16(c.text), testFont(), c.caret, MarkdownEditorConfiguration::defaultValue(), {}, std::nullopt);
        EXPECT_EQ(MarkdownASTStyler::isActive(c.range, ctx), c.active)
            << QString::fromUtf16(c.text).toStdString() << " " << c.range.location << "," << c.range.length
            << " caret " << c.caret;
    }
}

// Checks that the markers of a construct change together: either all of them get the narrowing
// kern and the tiny marker font, or none gets the kern.
TEST(InlineStyling, MarkersCollapseAwayFromTheCaretAndShowNearIt)
{
    struct Case {
        const char16_t *text;
        qsizetype caret;
        std::vector<Range> markers;
        // True when the markers are expected to carry kern -0.1, false when they must have no kern
        // attribute.
        bool collapsed;
    };
    // In "x *a* y" the construct covers units 2 to 4 and ends at 5, so caret 5 still shows the
    // stars and caret 6 hides them. In "**bold**\nx" caret 9 stands before the x on the next line,
    // so the markers collapse.
    const Case cases[] = {
        {u"x *a* y", -1, {{2, 1}, {4, 1}}, true},
        {u"x *a* y", 3, {{2, 1}, {4, 1}}, false},
        {u"x *a* y", 5, {{2, 1}, {4, 1}}, false}, // right after the closing marker
        {u"x *a* y", 6, {{2, 1}, {4, 1}}, true},
        {u"**bold**", 0, {{0, 2}, {6, 2}}, false},
        {u"**bold**\nx", 9, {{0, 2}, {6, 2}}, true},
        {u"~~a~~ x", -1, {{0, 2}, {3, 2}}, true},
        {u"\\* x", -1, {{0, 1}}, true},
        {u"\\* x", 1, {{0, 1}}, false},
        {u"[t](example) x", -1, {{0, 1}, {2, 1}, {3, 1}, {11, 1}}, true},
        {u"[t](example) x", 1, {{0, 1}, {2, 1}, {3, 1}, {11, 1}}, false},
        {u"[[Note]] x", -1, {{0, 2}, {6, 2}}, true},
        {u"[[Note]] x", 8, {{0, 2}, {6, 2}}, false},
        {u"![a](b) x", -1, {{0, 2}, {3, 1}, {4, 1}, {6, 1}}, true},
        {u"![a](b) x", 2, {{0, 2}, {3, 1}, {4, 1}, {6, 1}}, false},
        // Everything inside an active construct shows, and an inner construct alone does not
        // reveal the outer one's markers.
        {u"**a *b* c** x", 3, {{0, 2}, {4, 1}, {6, 1}, {9, 2}}, false},
        {u"x **a *b* c**", 13, {{2, 2}, {6, 1}, {8, 1}, {11, 2}}, false},
        {u"[**t**](u) x", 4, {{0, 1}, {1, 2}, {4, 2}, {6, 1}}, false},
        {u"[**t**](u) x", -1, {{0, 1}, {1, 2}, {4, 2}, {6, 1}}, true},
        // Edges: a surrogate pair as content, CR LF after the construct.
        {u"*😀*\r\nx", 4, {{0, 1}, {3, 1}}, false},
        {u"*😀*\r\nx", 6, {{0, 1}, {3, 1}}, true},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const Styled styled(text, c.caret);
        for (const Range &marker : c.markers) {
            expectOver(styled, marker, Name::kern, c.collapsed ? AttributeValue(-0.1) : absent, "marker kern");
            // The marker font is compared only for collapsed markers; the table makes no statement
            // about the font of visible ones.
            if (c.collapsed)
                expectOver(styled, marker, Name::font, styled.ctx.inlineMarkerFont, "marker font");
        }
    }
}

TEST(InlineStyling, EmphasisAddsTraitsToTheSurroundingFont)
{
    // The words sit at 2 to 5 (bold), 8 to 11 (bold inside italic) and 21 to 22 (italic only),
    // which are the ranges in the table below.
    const Styled styled(u"**bold *both*** and *it*"_s, -1);
    struct Case {
        Range range;
        bool bold;
        bool italic;
    };
    for (const Case &c : {Case {{2, 4}, true, false}, Case {{8, 4}, true, true}, Case {{21, 2}, false, true}}) {
        // Reads the font at the first unit of the run. A missing attribute falls back to a default
        // Font, so the checks can still run without opening an empty optional.
        const Font font = styled.at(Name::font, c.range.location).fontValue().value_or(Font());
        EXPECT_EQ(font.isBold(), c.bold) << c.range.location;
        EXPECT_EQ(font.isItalic(), c.italic) << c.range.location;
        EXPECT_EQ(font.pointSize(), 14);
        // Extends the check from the first unit to the whole run, so a font that changes halfway
        // through a word is caught.
        expectOver(styled, c.range, Name::font, font, "emphasis run");
    }
    // In a heading, emphasis keeps the heading's size and weight.
    const Styled heading(u"# a *b*"_s, -1);
    // Unit 5 is the b. The source has only single stars, so its bold trait can come only from the
    // heading, and 28 is twice the 14 points of the body text above.
    const Font emphasised = heading.at(Name::font, 5).fontValue().value_or(Font());
    EXPECT_EQ(emphasised.pointSize(), 28);
    EXPECT_TRUE(emphasised.isBold());
    EXPECT_TRUE(emphasised.isItalic());
}

// Unlike the markers of emphasis and links, backticks get no kern when the caret is away; they
// differ only in colour and font.
TEST(InlineStyling, CodeSpansTakeTheCodeFontAndDimTheirBackticks)
{
    struct Case {
        const char16_t *text;
        qsizetype caret;
        Range open;
        Range content;
        Range close;
    };
    // In "a `b` c" the span covers units 2 to 4, so caret 5 is right behind it and still counts as
    // active. In the emoji rows the span ends at 6, directly before the CR LF, and caret 6 is
    // active too.
    const Case cases[] = {
        {u"a `b` c", -1, {2, 1}, {3, 1}, {4, 1}},
        {u"a `b` c", 3, {2, 1}, {3, 1}, {4, 1}},
        {u"a `b` c", 5, {2, 1}, {3, 1}, {4, 1}},
        {u"``😀``\r\n", -1, {0, 2}, {2, 2}, {4, 2}},
        {u"``😀``\r\n", 6, {0, 2}, {2, 2}, {4, 2}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const Styled styled(text, c.caret);
        const MarkdownASTStyler::Ctx &ctx = styled.ctx;
        // Both ends are inclusive, as in the caret rule. The exception for line terminators can be
        // left out because no span in this table contains one.
        const bool active = c.caret >= c.open.location && c.caret <= c.close.end();
        const Range whole(c.open.location, c.close.end() - c.open.location);
        // Away from the caret the muted colour is faded further by the configured alpha; at the
        // caret it is used as it is.
        const AttributeValue backtickColour =
            active ? theme().mutedText : theme().mutedText.withAlpha(ctx.config.markers.inlineCodeMarkerAlpha);
        const AttributeValue backtickFont = active ? ctx.codeFont : ctx.inlineMarkerFont;
        // The spelling state must cover the backticks as well as the content and stop right behind
        // them; the last row checks the rest of the text, for example units 6 and 7 of the emoji
        // case.
        expectAll(styled,
                  {
                      {c.content, Name::font, ctx.codeFont},
                      {c.content, Name::backgroundColor, ctx.codeBackground},
                      {whole, Name::spellingState, qint64(0)},
                      {c.open, Name::foregroundColor, backtickColour},
                      {c.close, Name::foregroundColor, backtickColour},
                      {c.open, Name::font, backtickFont},
                      {c.close, Name::font, backtickFont},
                      {c.open, Name::kern, absent},
                      {Range(whole.end(), text.size() - whole.end()), Name::spellingState, absent},
                  },
                  text.toStdString());
    }
}

TEST(InlineStyling, LinksAreUnderlinedAwayFromTheCaretAndDimmedAtIt)
{
    // The value linked means a link with underline and link colour, active means the caret is in
    // the construct and the link is withdrawn, and plain means the destination gives no link
    // though the markers still collapse.
    enum class Look { linked, active, plain };
    struct Case {
        const char16_t *text;
        qsizetype caret;
        AttributeValue link;
        Look look;
    };
    // The closing parenthesis of "[t](example) x" is at 11, so caret 12 is still active. The
    // mailto row expects a string and not a QUrl, unlike the other rows that have a link.
    const Case cases[] = {
        {u"[t](example) x", -1, QUrl(u"https://example"_s), Look::linked},
        {u"[t](example) x", 2, absent, Look::active},
        {u"[t](example) x", 12, absent, Look::active},
        {u"[t](ftp://x) x", -1, QUrl(u"ftp://x"_s), Look::linked},
        // No "://": "https://" goes in front, even where that makes an odd address.
        {u"[t](mailto:x) x", -1, u"https://mailto:x"_s, Look::linked},
        // Not a URL at all: neither link nor link colour, the markers still collapse.
        {u"[t](a%zz) x", -1, absent, Look::plain},
        // Characters a URL cannot hold as written are escaped.
        {u"[t](x.org/a{b}) x", -1, QUrl(u"https://x.org/a%7Bb%7D"_s), Look::linked},
        {u"[t](x.org/Müller) x", -1, QUrl(u"https://x.org/M%C3%BCller"_s), Look::linked},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const Styled styled(text, c.caret);
        // The first closing parenthesis ends the link, so a destination in the table must not
        // contain one. The fixed offsets below also need a link text of exactly one unit.
        const qsizetype close = text.indexOf(u')');
        const Range whole(0, close + 1);
        // Includes both parentheses: with the closing one at 11 the length is 9, covering units 3
        // to 11.
        const Range destination(3, close - 2);
        const std::string where = text.toStdString();
        // Only the link text is coloured this way; the brackets around it stay muted in all three
        // looks.
        const AttributeValue textColour = c.look == Look::linked ? AttributeValue(theme().link)
            : c.look == Look::active ? AttributeValue(theme().link.withAlpha(styled.ctx.config.link.activeLinkAlpha))
                                     : absent;
        expectAll(styled,
                  {
                      {whole, Name::spellingState, qint64(0)},
                      {{0, 1}, Name::foregroundColor, theme().mutedText},
                      {{2, 1}, Name::foregroundColor, theme().mutedText},
                      {{1, 1}, Name::link, c.link},
                      {{1, 1}, Name::underlineStyle, c.look == Look::linked ? AttributeValue(qint64(1)) : absent},
                      {{1, 1}, Name::foregroundColor, textColour},
                  },
                  where);
        if (c.look == Look::active) {
            expectOver(styled, Range(3, 1), Name::foregroundColor, theme().mutedText, where);
            expectOver(styled, Range(close, 1), Name::foregroundColor, theme().mutedText, where);
            // Leaves out the two parentheses, so for "example" it covers the 7 units from 4 to 10,
            // which must keep the plain text colour.
            expectOver(styled, Range(4, destination.length - 2), Name::foregroundColor, absent, where);
            expectOver(styled, destination, Name::font, absent, where);
        } else {
            // Away from the caret the destination is hidden by a clear colour together with the
            // tiny marker font. This holds for the plain look too, although it has no link.
            expectOver(styled, destination, Name::foregroundColor, Color::clear(), where);
            expectOver(styled, destination, Name::font, styled.ctx.inlineMarkerFont, where);
            expectOver(styled, Range(0, 1), Name::kern, -0.1, where);
        }
    }
}

TEST(InlineStyling, WikiLinksAskTheResolverOnlyWhenInactive)
{
    // Knows the ID only under the range of the whole construct, brackets included. If the styler
    // looked it up by the range of the name, {2, 4}, it would get nothing and the rows expecting
    // ID-1 would fail.
    const WikiLinkIDLookup lookup = [](Range range) -> std::optional<QString> {
        if (range == Range(0, 8))
            return u"ID-1"_s;
        return std::nullopt;
    };
    struct Case {
        std::optional<WikiLinkResolution> answer;
        qsizetype caret;
        WikiLinkIDLookup lookup;
        AttributeValue link;
        // Empty when the resolver must not be called at all.
        std::optional<QString> askedFor;
    };
    // The resolver is asked by ID when the lookup has one and by name otherwise, and that same
    // value becomes the link. The resolver's own "other" is never expected as a link. With the
    // second field false there is no link despite the ID, and caret 3 lies inside the construct,
    // so nothing is asked.
    const Case cases[] = {
        {std::nullopt, -1, {}, absent, u"Note"_s},
        {WikiLinkResolution {u"other"_s, false}, -1, lookup, absent, u"ID-1"_s},
        {WikiLinkResolution {u"other"_s, true}, -1, lookup, u"ID-1"_s, u"ID-1"_s},
        {WikiLinkResolution {u"other"_s, true}, -1, {}, u"Note"_s, u"Note"_s},
        {WikiLinkResolution {u"other"_s, true}, 3, lookup, absent, std::nullopt},
    };
    for (const Case &c : cases) {
        // A fresh resolver for each row keeps the recorded calls of one row out of the next.
        auto resolver = std::make_shared<FixedResolver>(c.answer);
        const QString text = u"[[Note]] x"_s;
        const Styled styled(text, c.caret, withResolver(resolver), c.lookup);
        const Range name(2, 4);
        const std::string where = "wiki link";
        // The node ID depends only on the lookup: it is set even when the link is unresolved or
        // the caret is inside.
        expectAll(styled,
                  {
                      {{0, 8}, Name::spellingState, qint64(0)},
                      {{0, 2}, Name::foregroundColor, theme().mutedText},
                      {{6, 2}, Name::foregroundColor, theme().mutedText},
                      {name, Name::link, c.link},
                      {name, Key::nodeLinkID(), c.lookup ? AttributeValue(u"ID-1"_s) : absent},
                      // Complete wiki links match the unfinished-link pattern of brackets
                      // without a destination, so the name takes that colour last.
                      {name, Name::foregroundColor, theme().incompleteLink.withAlpha(styled.ctx.config.link.incompleteLinkAlpha)},
                  },
                  where);
        if (c.askedFor) {
            // One styling pass must ask exactly once. The assertion also protects the two accesses
            // to index 0 below.
            ASSERT_EQ(resolver->targets.size(), 1u);
            EXPECT_EQ(resolver->targets[0], *c.askedFor);
            EXPECT_EQ(resolver->ranges[0], name);
        } else {
            EXPECT_TRUE(resolver->targets.empty());
        }
    }
    // Before the unfinished-link colouring, an unresolved name is disabled.
    const Styled unresolved(u"[[Note]]"_s, -1);
    // Searches the separate runs because the final attributes show only the last colour written,
    // which here is that of unfinished links.
    bool disabled = false;
    for (const StylingRun &run : unresolved.runs)
        disabled |= run.range == Range(2, 4) && run.attributes.value(Name::foregroundColor) == AttributeValue(theme().disabledText);
    EXPECT_TRUE(disabled);
}

TEST(InlineStyling, StrikethroughAndEscapes)
{
    // The struck text covers units 2 to 4, with the emoji at 3 and 4. The backslash at 8 collapses
    // while the star it escapes, at 9, stays at normal width.
    const Styled styled(u"~~a😀~~ \\*"_s, -1);
    expectAll(styled, {
                          {{2, 3}, Name::strikethroughStyle, qint64(1)},
                          {{2, 3}, Name::strikethroughColor, theme().strikethroughColor},
                          {{0, 2}, Name::strikethroughStyle, absent},
                          {{5, 2}, Name::strikethroughStyle, absent},
                          {{8, 1}, Name::kern, -0.1},
                          {{9, 1}, Name::kern, absent},
                      });
}

TEST(InlineStyling, BareWebAddressesAreLinkedOutsideCodeAndExplicitLinks)
{
    struct Case {
        const char16_t *text;
        qsizetype caret;
        Range address;
        // True when the address itself must be linked as found; false when code or an explicit
        // construct takes precedence.
        bool linked;
    };
    const Case cases[] = {
        {u"see https://example.com now", -1, {4, 19}, true},
        {u"see www.example.com", -1, {4, 15}, true},
        {u"- item https://a.org", -1, {7, 13}, true},
        {u"# https://a.org", -1, {2, 13}, true},
        {u"`https://a.org`", -1, {1, 13}, false},
        {u"```\nhttps://a.org\n```", -1, {4, 13}, false},
        // The written destination wins over what the detector finds inside an explicit link.
        {u"[https://a.org](https://b.org)", -1, {1, 13}, false},
        {u"[https://a.org](https://b.org)", -1, {16, 13}, false},
        {u"[https://a.org](https://b.org)", 5, {1, 13}, false},
        {u"[site](https://b.org)", 10, {7, 13}, false},
        {u"![https://a.org](https://b.org/i.png)", -1, {2, 13}, false},
        {u"[[https://a.org]]", -1, {2, 13}, false},
        {u"![[https://a.org/i.png|1]]", -1, {3, 19}, false},
        {u"**[x](https://b.org) https://c.org**", -1, {21, 13}, true},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const Styled styled(text, c.caret);
        const std::string where = text.toStdString();
        if (c.linked) {
            const QString address = text.mid(c.address.location, c.address.length);
            const QUrl url(address.startsWith(u"www."_s) ? u"http://"_s + address : address);
            expectOver(styled, c.address, Name::link, url, where);
        } else if (text.startsWith(u"[https"_s) && c.caret < 0) {
            // Only the explicit link's own destination is on its text.
            expectOver(styled, Range(1, 13), Name::link, QUrl(u"https://b.org"_s), where);
            // The destination is only the target of the link on the text, so no link may lie on
            // its own units. Both caret -1 rows of this text run the same two checks.
            expectOver(styled, Range(16, 13), Name::link, absent, where);
        } else {
            // Handles code, images, wiki links and active links. "[[https" ends up here as well,
            // since its second bracket keeps it from matching the "[https" prefix.
            expectOver(styled, c.address, Name::link, absent, where);
        }
    }
}

TEST(InlineStyling, UnfinishedLinksAreColouredBracketsMuted)
{
    struct Case {
        const char16_t *text;
        // Brackets and parentheses, which must be muted even when their partner is missing.
        std::vector<Range> muted;
        std::vector<Range> incomplete;
    };
    // In "x [abc](de" the brackets and the parenthesis at 2, 6 and 7 are muted while "abc" and
    // "de" take the unfinished colour. Empty pairs have nothing to colour, so "[]" and "[[]]" are
    // muted only. In "[abc\nnext" the colour stops before the line break.
    const Case cases[] = {
        {u"x [abc", {{2, 1}}, {{3, 3}}},
        {u"x [abc](", {{2, 1}, {6, 1}, {7, 1}}, {{3, 3}}},
        {u"x [abc](de", {{2, 1}, {6, 1}, {7, 1}}, {{3, 3}, {8, 2}}},
        {u"x [abc]()", {{2, 1}, {6, 3}}, {{3, 3}}},
        {u"x [] y", {{2, 2}}, {}},
        {u"x [[]] y", {{2, 4}}, {}},
        {u"x [ab😀c] y", {{2, 1}, {8, 1}}, {{3, 5}}},
        // An unfinished link on any line of a paragraph, not only the last one.
        {u"[abc\nnext", {{0, 1}}, {{1, 3}}},
        {u"[abc\r\nnext", {{0, 1}}, {{1, 3}}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const Styled styled(text, -1);
        const std::string where = text.toStdString();
        for (const Range &r : c.muted)
            expectOver(styled, r, Name::foregroundColor, theme().mutedText, where);
        for (const Range &r : c.incomplete)
            expectOver(styled, r, Name::foregroundColor,
                       theme().incompleteLink.withAlpha(styled.ctx.config.link.incompleteLinkAlpha), where);
    }
    // Task boxes and code are left alone.
    for (const char16_t *text : {u"- [x] task", u"`[x]` y", u"```\n[abc\n```"}) {
        const Styled styled(QString::fromUtf16(text), -1);
        bool coloured = false;
        // Looks at every unit, because the unfinished colour must not appear anywhere in these
        // texts, not just inside the brackets.
        for (qsizetype i = 0; i < styled.ctx.ns.size(); ++i) {
            const AttributeValue colour = styled.at(Name::foregroundColor, i);
            coloured |= colour == AttributeValue(theme().incompleteLink.withAlpha(styled.ctx.config.link.incompleteLinkAlpha));
        }
        EXPECT_FALSE(coloured) << QString::fromUtf16(text).toStdString();
    }
}

namespace {

/// Styles `text` whole and paragraph by paragraph (all at once, then each alone) and expects
/// the same attributes on every unit.
void expectParagraphStylingMatchesWhole(const QString &text, qsizetype caret)
{
    // Built without a paragraph list, this is the reference for both comparisons below.
    const Styled whole(text, caret);
    std::vector<Range> paragraphs;
    platform::enumerateParagraphs(text, Range(0, text.size()),
                                  [&](const platform::LineBounds &p) { paragraphs.push_back(p.range()); });
    const Styled scoped(text, caret, MarkdownEditorConfiguration::defaultValue(), {}, paragraphs);
    for (qsizetype i = 0; i < text.size(); ++i)
        ASSERT_EQ(whole.result.attributes(i), scoped.result.attributes(i)) << "at " << i << " of " << text.toStdString();
    for (const Range &paragraph : paragraphs) {
        // Only the units of this paragraph are compared, since the others were not asked to be
        // styled.
        const Styled one(text, caret, MarkdownEditorConfiguration::defaultValue(), {}, std::vector<Range> {paragraph});
        for (qsizetype i = paragraph.location; i < paragraph.end(); ++i)
            ASSERT_EQ(whole.result.attributes(i), one.result.attributes(i))
                << "at " << i << " of " << text.toStdString() << " styling " << paragraph.location;
    }
}

} // namespace

// Starts with a fixed text that mixes LF, CR LF, U+2029 and U+0085 with open brackets, then tries
// 150 random documents with random carets.
TEST(InlineStyling, ParagraphByParagraphStylingMatchesWholeStyling)
{
    // A note styled whole when it opens and restyled paragraph by paragraph after edits must
    // look the same, also where unfinished links end a line inside the note.
    expectParagraphStylingMatchesWhole(
        u"[abc\n[de](f\nplain [x] and [y](\n\n> [q\n- [ ] [r\nhttps://a.org [s\r\n[t\u2029u] [v\u0085w\nend"_s, 9);
    // The fixed seed gives the same number sequence on every run, so a failing round can be
    // repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 150; ++round) {
        const QString text = randomDocument(rng);
        // Gives carets from -1 to the text length: for 10 units the remainder is 0 to 11 and the
        // caret -1 to 10. The cast comes before the subtraction, so 0 turns into -1 and does not
        // wrap around.
        const qsizetype caret = qsizetype(rng() % (text.size() + 2)) - 1;
        expectParagraphStylingMatchesWhole(text, caret);
        // A fatal assertion in the helper leaves only the helper, so the loop has to stop by
        // itself.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(InlineStyling, UnfinishedLinkSearchFindsWhatTheRegularExpressionsFind)
{
    // The regular expressions are the reference (every line terminator excluded where the
    // patterns keep to one line); the search must agree on every match.
    const platform::Regex references[] = {
        platform::Regex(u"\\[\\]", platform::Regex::anchorsMatchLines),
        platform::Regex(u"\\[\\[\\]\\]", platform::Regex::anchorsMatchLines),
        platform::Regex(u"\\[[^\\]\\r\\n\\u0085\\u2028\\u2029]*$", platform::Regex::anchorsMatchLines),
        platform::Regex(u"\\[[^\\]\\r\\n\\u0085\\u2028\\u2029]+\\](?!\\()", platform::Regex::anchorsMatchLines),
        platform::Regex(u"\\[[^\\]\\r\\n\\u0085\\u2028\\u2029]+\\]\\([^)\\r\\n\\u0085\\u2028\\u2029]*$",
                        platform::Regex::anchorsMatchLines),
        platform::Regex(u"\\[[^\\]\\r\\n\\u0085\\u2028\\u2029]+\\]\\(\\)", platform::Regex::anchorsMatchLines),
    };
    // Repeated brackets make links and near-links likely. U+000B and U+000C are absent from the
    // excluded sets in the patterns, so bracketed text may run across them. The emoji must stay
    // last, because the picking below relies on that.
    const QString alphabet = QString::fromUtf16(u"[[[]]()a \n\r\u2028\u0085\u000b\u000c😀");
    QRandomGenerator random(12);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = int(random.bounded(24));
        for (int i = 0; i < length; ++i) {
            // Leaves out the last unit, the low surrogate of the emoji, so it can never be picked
            // without its partner.
            const int pick = int(random.bounded(alphabet.size() - 1));
            text += alphabet[pick];
            if (alphabet[pick].isHighSurrogate())
                text += alphabet[pick + 1];
        }
        // The start may equal the text length and the region may be empty, but it never reaches
        // past the end: with 10 units and a start of 4, the length is 0 to 6. Regions may cut
        // through a link, which tests how both sides treat the edges.
        const qsizetype from = random.bounded(text.size() + 1);
        const Range region(from, random.bounded(text.size() - from + 1));
        // The pattern number indexes the reference array directly, so the expressions must stay in
        // the styler's order and there must be one for each pattern it counts.
        for (int pattern = 0; pattern < MarkdownASTStyler::incompleteLinkPatternCount; ++pattern) {
            std::vector<Range> expected;
            for (const platform::RegexMatch &match : references[pattern].matches(text, region))
                expected.push_back(match.range());
            // Compares the whole lists, so the order and number of matches must agree as well as
            // their ranges.
            ASSERT_EQ(MarkdownASTStyler::incompleteLinkMatches(pattern, text, region), expected)
                << "pattern " << pattern << " in \"" << text.toStdString() << "\" region " << region.location << ","
                << region.length;
        }
    }
    // A long run of "[" without partners gives the same answers, searched once.
    const QString brackets = QString(20000, u'[') + u"]("_s + QString(20000, u'[') + u"\n[a"_s;
    // The first run fills 0 to 19999 and is stopped by the closing bracket at 20000, so none of it
    // is unclosed. The second run, from 20002 to the line break at 40002, is a single match
    // because the leftmost bracket takes in the rest. The last line adds {40003, 2}.
    const std::vector<Range> unclosed =
        MarkdownASTStyler::incompleteLinkMatches(MarkdownASTStyler::unclosedBracket, brackets, Range(0, brackets.size()));
    ASSERT_EQ(unclosed.size(), 2u);
    EXPECT_EQ(unclosed[0], Range(20002, 20000));
    EXPECT_EQ(unclosed[1], Range(40003, 2));
    // The first bracket takes the other 19999 as its text, then the destination opens at 20001 and
    // runs to the line break at 40002, which gives one match of 40002 units from 0.
    const std::vector<Range> destination =
        MarkdownASTStyler::incompleteLinkMatches(MarkdownASTStyler::unclosedDestination, brackets, Range(0, brackets.size()));
    ASSERT_EQ(destination.size(), 1u);
    EXPECT_EQ(destination[0], Range(0, 40002));
}
