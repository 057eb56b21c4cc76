/*
 * Pins the values that the editor's configuration records start with, and how those records copy
 * and compare. Style presets are first checked field by field, then again as members of the
 * assembled configuration, so a wrong number shows up in the preset's own test and a wrong
 * assembly in the configuration's. Services sit behind shared pointers: the copy and thread tests
 * compare those pointers, while the service tests call the defaults through them and expect empty
 * answers. No fixture is shared, so the tests can run in any order.
 */
#include "MarkdownEngine/MarkdownEditorConfiguration.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

using namespace md;
using namespace Qt::StringLiterals;

// A level outside 1 to 6 answers as the nearest end of the range, so a caller need not check it
// first.
TEST(HeadingStyle, LooksLevelsUpClamped)
{
    const HeadingStyle headings = HeadingStyle::defaultValue();
    struct Case {
        int level;
        double multiplier;
        double spacing;
    };
    // The rows after level 6 hold the clamping: 0 and -3 give level 1's 2.0 and 0.35, while 7 and
    // 9 give level 6's 0.67 and 0.1.
    const Case cases[] = {
        {1, 2.0, 0.35}, {2, 1.5, 0.3}, {6, 0.67, 0.1}, {0, 2.0, 0.35}, {-3, 2.0, 0.35}, {7, 0.67, 0.1}, {9, 0.67, 0.1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_DOUBLE_EQ(headings.fontMultiplier(c.level), c.multiplier);
        EXPECT_DOUBLE_EQ(headings.topSpacingEmForLevel(c.level), c.spacing);
    }
}

// The multiplier list and the spacing list may differ in length, so one list's size must not be
// used to bound an index into the other.
TEST(HeadingStyle, EachListIsClampedToItsOwnLength)
{
    // Three multipliers but five spacings. Levels 3 to 6 all end on the third multiplier, 1.25,
    // whereas spacing still has its own entry for level 4 (0.2) and clamps first at level 6, to
    // the fifth entry, 0.1.
    const HeadingStyle headings({3.0, 2.0, 1.25}, {0.5, 0.4, 0.3, 0.2, 0.1});
    for (int level = 3; level <= 6; ++level)
        EXPECT_DOUBLE_EQ(headings.fontMultiplier(level), 1.25) << level;
    EXPECT_DOUBLE_EQ(headings.topSpacingEmForLevel(4), 0.2);
    EXPECT_DOUBLE_EQ(headings.topSpacingEmForLevel(6), 0.1);

    // An empty list is a host error; it answers a neutral value instead of reading past the end.
    const HeadingStyle empty({}, {});
    // The neutral multiplier is 1.0, not 0: it leaves the body size as it is, where 0 would make
    // the heading vanish. For an added spacing the neutral value is 0.
    EXPECT_DOUBLE_EQ(empty.fontMultiplier(2), 1.0);
    EXPECT_DOUBLE_EQ(empty.topSpacingEmForLevel(2), 0.0);
}

// These are positional initializers, so exchanging two fields of the same type in a record would
// still compile. Comparing with literal values makes such an exchange fail here.
TEST(StylePresets, FieldsComeInTheirOrder)
{
    // The memberwise initializers take the fields in order; the parameterless one gives the preset.
    EXPECT_EQ(MarkerStyle::defaultValue(), (MarkerStyle {0.1, 0.5, 0.65}));
    EXPECT_EQ(CodeBlockStyle::defaultValue(), (CodeBlockStyle {0.85, 2.0, 12.0}));
    EXPECT_EQ(InlineCodeStyle::defaultValue(), (InlineCodeStyle {0.85}));
    EXPECT_EQ(ListStyle::defaultValue(), (ListStyle {true, true, 27.5, 3, 2.0}));
    EXPECT_EQ(ImageEmbedStyle::defaultValue(), (ImageEmbedStyle {50, 650, 1e6, 8, 8}));
    EXPECT_EQ(BlockLatexStyle::defaultValue(), (BlockLatexStyle {16, 20, 1}));
    EXPECT_EQ(CheckboxStyle::defaultValue(), (CheckboxStyle {2, 0.18, 1.2, 1.2, 0.01}));
    EXPECT_EQ(LinkStyle::defaultValue(), (LinkStyle {0.55, 0.7}));
    EXPECT_EQ(ParagraphStyle::defaultValue(), (ParagraphStyle {0.3, 2}));
    EXPECT_EQ(OverscrollPolicy::defaultValue(), (OverscrollPolicy {0.5, 450, 40, 0.15, 0.85}));
    EXPECT_EQ(DragSelectionPolicy::defaultValue(), (DragSelectionPolicy {5, 5, 12, 60}));
    EXPECT_EQ(SpellCheckingPolicy::defaultValue(), (SpellCheckingPolicy {true, true, true}));
    EXPECT_EQ(HeadingStyle(), HeadingStyle::defaultValue());
    // Names the field, which ties the 1e6 in the positional list above to its member.
    EXPECT_EQ(ImageEmbedStyle::defaultValue().unreasonableMaxWidth, 1'000'000.0);
}

// The three flags are compared by position. The last one stays true in the hidden preset although
// the first two are off, so hidden is not the same as three false values.
TEST(StylePresets, ScrollerPresets)
{
    EXPECT_EQ(ScrollersPolicy::verticalAutohiding(), ScrollersPolicy::defaultValue());
    EXPECT_EQ(ScrollersPolicy(), ScrollersPolicy::defaultValue());
    EXPECT_EQ(ScrollersPolicy::hidden(), ScrollersPolicy::none());
    EXPECT_EQ(ScrollersPolicy::hidden(), (ScrollersPolicy {false, false, true}));
    EXPECT_EQ(ScrollersPolicy::bothAutohiding(), (ScrollersPolicy {true, true, true}));
    EXPECT_EQ(ScrollersPolicy::verticalAlways(), (ScrollersPolicy {true, false, false}));
}

// The literal checks come first and the comparisons with the presets follow. A preset changed
// together with the configuration would pass the comparisons but still fail on the literals, such
// as nesting level 3 and indent 27.5.
TEST(MarkdownEditorConfiguration, DefaultIsAssembledFromThePresets)
{
    const MarkdownEditorConfiguration configuration = MarkdownEditorConfiguration::defaultValue();
    EXPECT_FALSE(configuration.readingWidth.has_value());
    EXPECT_EQ(configuration.scrollers, (ScrollersPolicy {true, false, true}));
    EXPECT_EQ(configuration.lists.maximumNestingLevel, 3);
    EXPECT_EQ(configuration.lists.indentPerLevel, 27.5);
    EXPECT_EQ(configuration.headings, HeadingStyle::defaultValue());
    EXPECT_EQ(configuration.safeAreaInsets, (SafeAreaInsets {0, 0, 0, 0}));
    EXPECT_EQ(configuration.textInsets, (TextInsets {0, 0}));
    EXPECT_EQ(configuration.services.bus, MarkdownEditorBus {});
    // Every other record is its type's preset.
    EXPECT_EQ(configuration.markers, MarkerStyle::defaultValue());
    EXPECT_EQ(configuration.codeBlock, CodeBlockStyle::defaultValue());
    EXPECT_EQ(configuration.inlineCode, InlineCodeStyle::defaultValue());
    EXPECT_EQ(configuration.lists, ListStyle::defaultValue());
    EXPECT_EQ(configuration.imageEmbed, ImageEmbedStyle::defaultValue());
    EXPECT_EQ(configuration.blockLatex, BlockLatexStyle::defaultValue());
    EXPECT_EQ(configuration.checkbox, CheckboxStyle::defaultValue());
    EXPECT_EQ(configuration.link, LinkStyle::defaultValue());
    EXPECT_EQ(configuration.paragraph, ParagraphStyle::defaultValue());
    EXPECT_EQ(configuration.overscroll, OverscrollPolicy::defaultValue());
    EXPECT_EQ(configuration.dragSelection, DragSelectionPolicy::defaultValue());
    EXPECT_EQ(configuration.spellChecking, SpellCheckingPolicy::defaultValue());
}

TEST(MarkdownEditorTheme, DefaultIsTheSystemColoursInOrder)
{
    using platform::Color;
    const MarkdownEditorTheme theme = MarkdownEditorTheme::defaultValue();
    // Each entry pairs the theme's field with the system colour it must equal. The name goes into
    // the failure message, because a loop would otherwise not tell which field was wrong.
    const std::pair<const char *, std::pair<Color, Color>> fields[] = {
        {"bodyText", {theme.bodyText, Color::label()}},
        {"mutedText", {theme.mutedText, Color::secondaryLabel()}},
        {"disabledText", {theme.disabledText, Color::tertiaryLabel()}},
        {"headingMarker", {theme.headingMarker, Color::systemGray()}},
        {"link", {theme.link, Color::link()}},
        {"incompleteLink", {theme.incompleteLink, Color::systemBlue()}},
        {"findMatchHighlight", {theme.findMatchHighlight, Color::systemYellow()}},
        {"findCurrentMatchHighlight", {theme.findCurrentMatchHighlight, Color::systemYellow()}},
        {"latexLightModeText", {theme.latexLightModeText, Color::black()}},
        {"latexDarkModeText", {theme.latexDarkModeText, Color::whiteColor()}},
        {"strikethroughColor", {theme.strikethroughColor, Color::label()}},
    };
    for (const auto &[name, colours] : fields)
        EXPECT_EQ(colours.first, colours.second) << name;
}

// Settings are plain values and services are shared pointers, so a copy has its own numbers but
// talks to the same service objects.
TEST(MarkdownEditorConfiguration, CopiesShareServicesButNotSettings)
{
    MarkdownEditorConfiguration configuration = MarkdownEditorConfiguration::defaultValue();
    configuration.lists.helpersEnabled = false;
    configuration.readingWidth = 700;
    // The copy is taken between two changes: it has the 700 width and the disabled helpers set
    // before it, but keeps nesting level 3 when the original goes to 9 afterwards.
    const MarkdownEditorConfiguration copy = configuration;
    configuration.lists.maximumNestingLevel = 9;

    EXPECT_FALSE(copy.lists.helpersEnabled);
    EXPECT_EQ(copy.lists.maximumNestingLevel, 3);
    EXPECT_EQ(copy.readingWidth, 700.0);
    EXPECT_EQ(copy.services.wikiLinks, configuration.services.wikiLinks);
    // Changing the copy leaves the default alone.
    EXPECT_TRUE(MarkdownEditorConfiguration::defaultValue().lists.helpersEnabled);
    EXPECT_FALSE(MarkdownEditorConfiguration::defaultValue().readingWidth.has_value());
}

TEST(MarkdownEditorConfiguration, DefaultsAreBuiltOnceFromAnyThread)
{
    // Sized before the threads start. Each thread writes its own element, so no lock is needed as
    // long as the vector is not resized while they run.
    std::vector<std::shared_ptr<SyntaxHighlighter>> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = MarkdownEditorConfiguration::defaultValue().services.syntaxHighlighter; });
    // Joining before the comparison is required: it makes the threads' writes visible here and
    // ends their use of the captured vector.
    for (std::thread &thread : threads)
        thread.join();
    for (const auto &highlighter : seen)
        EXPECT_EQ(highlighter, MarkdownEditorServices::defaultValue().syntaxHighlighter);
}

// A host that sets no services still gets objects that can be called. They answer with nullopt, a
// fully transparent background or a plain fixed-pitch font, so no null check is needed on these
// pointers.
TEST(MarkdownEditorServices, DefaultsDoNothing)
{
    const MarkdownEditorServices services = MarkdownEditorServices::defaultValue();
    EXPECT_EQ(services.wikiLinks->resolve(u"Alpha"_s, platform::Range(2, 5)), std::nullopt);
    EXPECT_EQ(services.images->image(EmbeddedImageRequest {u"img"_s, std::nullopt, 100.0}), std::nullopt);
    EXPECT_EQ(services.latex->render(u"x^2"_s, 14, MarkdownEditorTheme::defaultValue()), std::nullopt);

    SyntaxHighlighter &highlighter = *services.syntaxHighlighter;
    EXPECT_EQ(highlighter.highlight(u"let x = 1"_s, u"swift"_s), std::nullopt);
    EXPECT_EQ(highlighter.appearanceChangeNotification(), std::nullopt);
    EXPECT_EQ(highlighter.codeBlockBackgroundColor().alpha(), 0.0);
    const platform::Font code = highlighter.font(13);
    EXPECT_DOUBLE_EQ(code.pointSize(), 13);
    EXPECT_TRUE(code.isFixedPitch());
    EXPECT_FALSE(code.isBold());

    // The no-op fingerprints never change and equal each other and the integer 0.
    EXPECT_EQ(services.wikiLinks->fingerprint(), services.images->fingerprint());
    EXPECT_EQ(services.wikiLinks->fingerprint(), Fingerprint(0));
}

// An absent optional differs from one that holds a value, even an empty string: the request with
// nullopt in its second field is not equal to the one with u"" there.
TEST(MarkdownEditorServices, RequestAndResultEquality)
{
    const EmbeddedImageRequest sized {u"a"_s, std::nullopt, 100.0};
    const EmbeddedImageRequest unsized {u"a"_s, std::nullopt, std::nullopt};
    EXPECT_NE(sized, unsized);
    EXPECT_EQ(unsized, (EmbeddedImageRequest {u"a"_s, std::nullopt, std::nullopt}));
    EXPECT_NE(unsized, (EmbeddedImageRequest {u"a"_s, u""_s, std::nullopt}));

    // The same first field with a different flag must compare unequal, so that a change in the
    // flag alone is noticed.
    EXPECT_NE((WikiLinkResolution {u"1"_s, true}), (WikiLinkResolution {u"1"_s, false}));
    EXPECT_EQ((WikiLinkResolution {u"1"_s, true}), (WikiLinkResolution {u"1"_s, true}));
}
