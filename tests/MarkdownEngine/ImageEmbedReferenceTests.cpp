// Image-embed syntax (parsing, canonical writing, rewriting) and the shared embedded-image cache.

#include "FakeMediaServices.h"

#include "MarkdownEngine/EmbeddedImageCache.h"
#include "platform/foundation/Regex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace md;
using media_test::FakeImageProvider;
using media_test::solidImage;

namespace {

// Written in lower case, so that the expectations using toUpper() show that ids come back in upper
// case whatever the source had.
const QString idA = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString idB = QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7");

} // namespace

// The name is the part before the first bar; only the id and the width after it may swap places.
// Parts that are neither are skipped without rejecting the embed.
TEST(ImageEmbedReference, InnerTextGivesNameIdAndWidthInAnyOrder)
{
    struct Row {
        QString inner;
        std::optional<QString> name; // none: no reference
        std::optional<QString> id;
        std::optional<double> width;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // In "a|0|-5|250" zero and the negative number are no widths, so 250 is the first that counts.
    // In the row with two ids the first is taken and the second is passed over, which leaves 40 as
    // the width.
    const Row rows[] = {
        {"photo.png", "photo.png", {}, {}},
        {"  photo.png  ", "photo.png", {}, {}},
        {"|300", {}, {}, {}},
        {"   |x", {}, {}, {}},
        {"", {}, {}, {}},
        {"a||300", "a", {}, 300},
        {"a|0|-5|250", "a", {}, 250},
        {"a|abc|120", "a", {}, 120},
        {"a|300|" + idA, "a", idA.toUpper(), 300},
        {"a|" + idA + "|300", "a", idA.toUpper(), 300},
        {"a|" + idA + "|" + idB + "|40", "a", idA.toUpper(), 40}, // the second id is no number
        {"a|1e2", "a", {}, 100},
        {"a| 12.5 |7", "a", {}, 12.5},                             // only the first width counts
        {"a|0x10", "a", {}, 16},
        {"a|inf", "a", {}, inf},
        {"a|nan|30", "a", {}, 30},
        {"a|12px|30", "a", {}, 30},                                // not read in full
        {"a|{" + idA + "}", "a", {}, {}},                          // braces are no id
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.inner.toStdString());
        const auto reference = ImageEmbedReference::fromInnerText(row.inner);
        ASSERT_EQ(reference.has_value(), row.name.has_value());
        // Rows without a name end here, since there is no reference whose fields could be
        // compared.
        if (!reference)
            continue;
        EXPECT_EQ(reference->name(), *row.name);
        // Compares the id as text, so its letter case is checked too; a missing id must match an
        // empty optional.
        EXPECT_EQ(reference->nodeID() ? std::optional(reference->nodeID()->uuidString()) : std::nullopt, row.id);
        EXPECT_EQ(reference->requestedWidth(), row.width);
    }
}

TEST(ImageEmbedReference, WritesTheCanonicalFormThatReadsBack)
{
    const auto id = platform::UUID::fromString(idA);
    struct Row {
        ImageEmbedReference reference;
        QString markdown;
    };
    // Widths of zero and below are left out of the written form, and an id always stands before
    // the width.
    const Row rows[] = {
        {ImageEmbedReference("a", id, 300), "![[a|" + idA.toUpper() + "|300]]"},
        {ImageEmbedReference("a", std::nullopt, 12.5), "![[a|12.5]]"},
        {ImageEmbedReference("a", std::nullopt, 240.5), "![[a|240.5]]"},
        {ImageEmbedReference("a", std::nullopt, 0), "![[a]]"},
        {ImageEmbedReference("a", std::nullopt, -4), "![[a]]"},
        {ImageEmbedReference("a", id, std::nullopt), "![[a|" + idA.toUpper() + "]]"},
        {ImageEmbedReference("name", std::nullopt, std::nullopt), "![[name]]"},
        {ImageEmbedReference("a", std::nullopt, 0.1), "![[a|0.1]]"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.markdown.toStdString());
        EXPECT_EQ(row.reference.markdown(), row.markdown);
        const auto back = ImageEmbedReference::fromMarkdown(row.markdown);
        ASSERT_TRUE(back.has_value());
        // Compares the written text and not the fields: the reference with width -4 is written as
        // "![[a]]" and reads back with no width, so the fields would differ although the text is
        // stable.
        EXPECT_EQ(back->markdown(), row.markdown);
    }
    // Widths no 64-bit integer holds still read back to the same value.
    for (const double width : {1e20, 1.5e300, std::numeric_limits<double>::infinity()}) {
        // 1e20 is already beyond the signed 64-bit limit of about 9.2e18. Only the value read back
        // is fixed here, not how such a width is spelled.
        SCOPED_TRACE(width);
        const QString written = ImageEmbedReference("a", std::nullopt, width).markdown();
        const auto back = ImageEmbedReference::fromMarkdown(written);
        ASSERT_TRUE(back.has_value()) << written.toStdString();
        EXPECT_EQ(back->requestedWidth(), width) << written.toStdString();
    }
}

TEST(ImageEmbedReference, WholeEmbedsAndTheirRequest)
{
    const auto sized = ImageEmbedReference::fromMarkdown("![[a|120]]");
    ASSERT_TRUE(sized.has_value());
    EXPECT_EQ(sized->name(), "a");
    EXPECT_EQ(sized->requestedWidth(), 120);
    // Each text breaks one condition: a closing bracket short, no exclamation mark, nothing
    // inside, a blank name before the bar, and an opening bracket short.
    for (const char *notEmbed : {"![[a]", "[[a]]", "![[]]", "![[ | 7]]", "!![a]]"}) {
        SCOPED_TRACE(notEmbed);
        EXPECT_FALSE(ImageEmbedReference::fromMarkdown(QString::fromUtf8(notEmbed)).has_value());
    }

    const auto full = ImageEmbedReference::fromInnerText("pic|" + idA + "|300");
    ASSERT_TRUE(full.has_value());
    // The request carries the id as upper-case text and not as a UUID, so a provider that looks
    // pictures up by id needs upper-case keys.
    EXPECT_EQ(full->request(), (EmbeddedImageRequest {"pic", idA.toUpper(), 300.0}));
    EXPECT_EQ(ImageEmbedReference::fromInnerText("pic")->request(),
              (EmbeddedImageRequest {"pic", std::nullopt, std::nullopt}));
}

TEST(ImageEmbedReference, RewritesEveryValidEmbedAndLeavesTheRest)
{
    const QString text = "one ![[a|300]] two ![[ |9]] three ![[b]]\n![[c\nd]] end";
    std::vector<QString> seen;
    // The callback sees parsed references, so it is not called for an embed whose name is blank.
    // Since it runs from the end of the text, a callback that numbers or collects embeds gets them
    // in reverse order.
    const QString rewritten = ImageEmbedReference::rewriteEmbeds(text, [&](const ImageEmbedReference &reference) {
        seen.push_back(reference.name());
        return "<" + reference.name() + ">";
    });
    EXPECT_EQ(rewritten, "one <a> two ![[ |9]] three <b>\n![[c\nd]] end");
    // From the last to the first; the empty name and the embed across a line break are skipped.
    EXPECT_EQ(seen, (std::vector<QString> {"b", "a"}));
    EXPECT_EQ(ImageEmbedReference::embedRegex().pattern(), QStringLiteral("!\\[\\[([^\\]\\r\\n]*)\\]\\]"));

    // Canonicalising a note writes each embed in its canonical form.
    const QString note = "![[ pic | 300 | " + idA + " ]] and ![[x|12.50]]";
    // The blanks around each part go, the id moves ahead of the width although it was written
    // after it, and 12.50 loses its trailing zero.
    EXPECT_EQ(ImageEmbedReference::rewriteEmbeds(note, [](const ImageEmbedReference &r) { return r.markdown(); }),
              "![[pic|" + idA.toUpper() + "|300]] and ![[x|12.5]]");
}

TEST(EmbeddedImageCache, KeysByIdElseNameAndEmptiesOnAFingerprintChange)
{
    auto provider = std::make_shared<FakeImageProvider>();
    // Stored under the upper-case id because that is the form the request brings; the lower-case
    // constant would not be found.
    provider->images.insert(idA.toUpper(), solidImage(20, 10));
    provider->images.insert("plain", solidImage(30, 10));
    const MarkdownEditorServices defaults = MarkdownEditorServices::defaultValue();
    const MarkdownEditorServices services(defaults.wikiLinks, provider, defaults.syntaxHighlighter, defaults.latex,
                                          defaults.bus);
    // The cache is shared by the whole process and outlives this test. The request counts below
    // hold because each FakeImageProvider starts with a fingerprint of its own, so nothing cached
    // earlier can answer.
    EmbeddedImageCache &cache = EmbeddedImageCache::shared();
    const auto id = platform::UUID::fromString(idA);

    // The same id under two names and widths: one request, one picture.
    const auto first = cache.image(ImageEmbedReference("one", id, 100), services);
    const auto second = cache.image(ImageEmbedReference("other", id, 300), services);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(provider->requests.size(), 1u);
    // The provider saw only the first call, with its name and width. A cached picture therefore
    // must not depend on either of them when an id is given.
    EXPECT_EQ(provider->requests[0], (EmbeddedImageRequest {"one", idA.toUpper(), 100.0}));

    // Without an id the name is the key.
    EXPECT_TRUE(cache.image(ImageEmbedReference("plain", std::nullopt, std::nullopt), services).has_value());
    EXPECT_TRUE(cache.image(ImageEmbedReference("plain", std::nullopt, 80), services).has_value());
    // One request for the id and one for "plain"; asking again with width 80 adds none, so the
    // width is not part of the key.
    EXPECT_EQ(provider->requests.size(), 2u);

    // A provider that has nothing is asked again every time.
    EXPECT_FALSE(cache.image(ImageEmbedReference("missing", std::nullopt, std::nullopt), services).has_value());
    EXPECT_FALSE(cache.image(ImageEmbedReference("missing", std::nullopt, std::nullopt), services).has_value());
    // Both misses reached the provider, taking the count from 2 to 4. A picture that turns up
    // later can thus be found without a new fingerprint.
    EXPECT_EQ(provider->requests.size(), 4u);

    // New pictures from the host: everything cached is asked for again.
    provider->currentFingerprint = QStringLiteral("changed");
    // Replacing the picture alone would not show, since the id is already cached; the fingerprint
    // set just above is what makes the next call ask again.
    provider->images.insert(idA.toUpper(), solidImage(60, 10));
    const auto renewed = cache.image(ImageEmbedReference("one", id, 100), services);
    ASSERT_TRUE(renewed.has_value());
    EXPECT_EQ(renewed->size(), QSizeF(60, 10));
    EXPECT_EQ(provider->requests.size(), 5u);
    cache.image(ImageEmbedReference("one", id, 100), services);
    // The count stays at 5: the change empties the cache once, and the renewed picture is then
    // served from it under the new fingerprint.
    EXPECT_EQ(provider->requests.size(), 5u);
}
