#include "platform/foundation/LinkDetector.h"

#include <gtest/gtest.h>

#include <QUrl>

using platform::DetectedLink;
using platform::Range;
namespace LinkDetector = platform::LinkDetector;

namespace {

struct Found {
    qsizetype location;
    qsizetype length;
    const char *url;
};

void expectLinks(const QString &text, Range range, std::initializer_list<Found> expected)
{
    const std::vector<DetectedLink> links = LinkDetector::links(text, range);
    ASSERT_EQ(links.size(), expected.size()) << text.toStdString();
    size_t i = 0;
    for (const Found &want : expected) {
        EXPECT_EQ(links[i].range, Range(want.location, want.length)) << text.toStdString() << " #" << i;
        EXPECT_EQ(links[i].url, QUrl(QString::fromUtf8(want.url))) << text.toStdString() << " #" << i;
        ++i;
    }
}

} // namespace

TEST(LinkDetector, FindsAddressesInPlainText)
{
    struct Case {
        const char16_t *text;
        std::initializer_list<Found> links;
    };
    const Case cases[] = {
        {u"see https://example.com today", {{4, 19, "https://example.com"}}},
        {u"https://example.com/a/b?q=1#top", {{0, 31, "https://example.com/a/b?q=1#top"}}},
        {u"ftp://files.example.org", {{0, 23, "ftp://files.example.org"}}},
        {u"my-app+x.1://host/path", {{0, 22, "my-app+x.1://host/path"}}},
        {u"go to www.example.com.", {{6, 15, "http://www.example.com"}}},
        {u"WWW.Example.com/x", {{0, 17, "http://WWW.Example.com/x"}}},
        // Punctuation and brackets that close the sentence around the address are not part of it.
        {u"(https://example.com)", {{1, 19, "https://example.com"}}},
        {u"https://en.wikipedia.org/wiki/A_(b)", {{0, 35, "https://en.wikipedia.org/wiki/A_(b)"}}},
        {u"\"https://a.org\", or <https://b.org>!", {{1, 13, "https://a.org"}, {21, 13, "https://b.org"}}},
        {u"**https://a.org**", {{2, 13, "https://a.org"}}},
        {u"| https://a.org/x|y |", {{2, 15, "https://a.org/x"}}},
        {u"https://a.org/x?", {{0, 15, "https://a.org/x"}}},
        // Two addresses on one line, and one per line.
        {u"https://a.org https://b.org", {{0, 13, "https://a.org"}, {14, 13, "https://b.org"}}},
        {u"https://a.org\r\nwww.b.org\n", {{0, 13, "https://a.org"}, {15, 9, "http://www.b.org"}}},
        // Characters outside the BMP stay whole inside an address.
        {u"😀 https://a.org/😀 x", {{3, 16, "https://a.org/😀"}}},
        // Not addresses.
        {u"mailto:someone@example.com", {}},
        {u"https://", {}},
        {u"https:// example.com", {}},
        {u"://example.com", {}},
        {u"123://example.com", {}},
        {u"www.example", {}},
        {u"www.", {}},
        {u"awww.example.com", {}},
        {u"a.www.example.com", {}},
        {u"", {}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        expectLinks(text, Range(0, text.size()), c.links);
    }
}

TEST(LinkDetector, SearchesOnlyInsideTheRange)
{
    const QString text = QString::fromUtf16(u"éhttps://a.org/path more https://b.org");
    // A scheme that a word runs into is no scheme, unless the range cuts the word: the range's
    // start counts as the start of the text.
    expectLinks(text, Range(1, 13), {{1, 13, "https://a.org"}});
    expectLinks(text, Range(1, 200), {{1, 18, "https://a.org/path"}, {25, 13, "https://b.org"}});
    expectLinks(text, Range(0, text.size()), {{25, 13, "https://b.org"}});
    expectLinks(text, Range(30, 3), {});
    expectLinks(text, Range::none(), {});
}

TEST(LinkDetector, LongInputsWithManyNearMisses)
{
    // Near misses repeated many times must not make the search quadratic; they also must not
    // hide the real address at the end.
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("www.-www.x://)))");
    text += QStringLiteral(" https://end.org");
    const std::vector<DetectedLink> links = LinkDetector::links(text);
    ASSERT_FALSE(links.empty());
    EXPECT_EQ(links.back().range, Range(text.size() - 15, 15));
}
