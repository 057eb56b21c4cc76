// A sample note styled through the whole pipeline and drawn by the editor's text view with the
// markdown layout fragments: the picture is kept as a test artifact, and a few pixels are
// checked where the layout says something was painted.

#include "MarkdownEngine/MarkdownEditorServices.h"
#include "MarkdownEngine/MarkdownLayoutManagerDelegate.h"
#include "MarkdownEngine/MarkdownStyler.h"
#include "MarkdownEngine/MarkdownTextLayoutFragment.h"
#include "LaidOutFragments.h"
#include "MarkdownEngine/MarkdownTokenizer.h"
#include "MarkdownEngine/NativeTextView.h"
#include "platform/foundation/TextStorage.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextLayoutManager.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace md;
using platform::Range;

namespace {

// Styles a short sample note, lays it out in a text view, paints it into an image and compares
// pixels with the geometry that the layout reports. The fixture does the styling and layout once
// in its constructor, and its helpers turn a piece of note text into an offset, then a fragment,
// then a rectangle in view coordinates. Image and view have the same size, so those coordinates
// serve directly as pixel positions. The highlighter supplies a known background tint that the
// test can look for.
class TintedCodeHighlighter final : public SyntaxHighlighter {
public:
    platform::Font font(double size) override { return platform::Font::monospacedSystemFont(size); }
    platform::Color codeBlockBackgroundColor() override { return platform::Color::srgb(0.93, 0.93, 0.86); }
    // Ignores the code and its language and returns no styled text; the test needs nothing but the
    // font and the tint from this class.
    std::optional<platform::AttributedString> highlight(const QString &, const std::optional<QString> &) override
    {
        return std::nullopt;
    }
    std::optional<QString> appearanceChangeNotification() const override { return std::nullopt; }
};

// Lines are found by searching for the first match, so a snippet used in the test must not also
// occur earlier in the note. "Some" works because the search is case-sensitive and skips "sample"
// in the heading.
const QString sampleNote = QStringLiteral("# A sample note\n"
                                          "Some *emphasis*, **bold**, ~~struck~~ and `code` with a [link](example.com).\n"
                                          "> A quoted line\n"
                                          "- first bullet\n"
                                          "- [ ] open task\n"
                                          "- [x] done task\n"
                                          "---\n"
                                          "```swift\n"
                                          "let answer = 42\n"
                                          "```\n"
                                          "See [[Another note]] and https://example.org too.\n");

struct StyledNote {
    // Members are destroyed in reverse order, so the pointer given to setDelegate stays valid
    // until the view is gone.
    MarkdownLayoutManagerDelegate delegate; // outlives the view
    MarkdownEditorConfiguration configuration = MarkdownEditorConfiguration::defaultValue();
    std::unique_ptr<NativeTextView> view = std::make_unique<NativeTextView>(QRectF(0, 0, 520, 420));

    StyledNote()
    {
        const MarkdownEditorServices defaults = MarkdownEditorServices::defaultValue();
        // Takes the default services again and swaps just the highlighter.
        configuration.services = MarkdownEditorServices(defaults.wikiLinks, defaults.images,
                                                        std::make_shared<TintedCodeHighlighter>(), defaults.latex,
                                                        defaults.bus);
        const auto base = MarkdownStyler::baseFontAndParagraphStyle(platform::Font::systemFont(14).familyName(), 14,
                                                                    nullptr, configuration);
        view->configuration = configuration;
        view->baseFont = base.font;
        view->textLayoutManager()->setDelegate(&delegate);
        // The text must be in place before styling, because the range passed to apply covers the
        // length of the note.
        view->setString(sampleNote);
        // A read-only caret: nothing is active, every marker collapses.
        const qsizetype caret = -1;
        const auto tokens = MarkdownTokenizer::tokens(sampleNote);
        const auto active = MarkdownTokenizer::activeTokenIndices(Range(0, 0), tokens, sampleNote, true);
        MarkdownStyler::apply(*view, nullptr, {Range(0, sampleNote.size())}, base.font, base.paragraphStyle, caret,
                              active, [](Range) { return std::optional<QString>(); }, tokens, configuration);
        view->setSelectedRange(Range(0, 0));
        platform::TextLayoutManager &manager = *view->textLayoutManager();
        // The helpers below read line bounds and character positions from the fragments, so the
        // whole document is laid out first.
        manager.ensureLayoutForRange(manager.documentRange());
    }

    // Gives -1 when the text is not in the note; callers pass the result on as an offset without
    // checking it.
    qsizetype offsetOf(const QString &text) const { return sampleNote.indexOf(text); }
    MarkdownTextLayoutFragment &fragmentAt(qsizetype offset) const { return md::testing::fragmentAt(*view, offset); }
    QPointF originOf(const MarkdownTextLayoutFragment &fragment) const { return md::testing::fragmentOrigin(*view, fragment); }
    // The first line of the paragraph at `offset`, in view coordinates.
    QRectF firstLine(qsizetype offset) const
    {
        const MarkdownTextLayoutFragment &fragment = fragmentAt(offset);
        // Line bounds are relative to their fragment, hence the shift by its origin. front() needs
        // a fragment with at least one line.
        return fragment.textLineFragments().front().typographicBounds().translated(originOf(fragment));
    }

    QImage render() const
    {
        const QSizeF size(520, 420);
        QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        // White has a grey value of 255, well above the ink threshold, so unpainted areas count as
        // empty.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        view->drawRect(QRectF(QPointF(0, 0), size), painter);
        return image;
    }
};

// A grey value of 234 is ink and 235 is not, so the faintest edges of antialiased glyphs are
// ignored.
bool isInk(QRgb pixel) { return qGray(pixel) < 235; }

int inkIn(const QImage &image, const QRectF &area)
{
    int count = 0;
    // Rounds outward to whole pixels and clips to the image, so pixel() gets valid coordinates. An
    // area outside the image leaves an empty rectangle, whose bottom is less than its top, and the
    // count stays 0.
    const QRect pixels = area.toAlignedRect().intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            count += isInk(image.pixel(x, y));
    return count;
}

} // namespace

TEST(StyledNoteRendering, PaintsTheSampleNoteWhereTheLayoutSays)
{
    const StyledNote note;
    const QImage image = note.render();
    // QImage::save does not create directories.
    QDir().mkpath(VELUN_TEST_ARTIFACTS);
    EXPECT_TRUE(image.save(QString(VELUN_TEST_ARTIFACTS) + "/styled-sample-note.png"));

    const double width = note.view->textContainer()->size().width();
    const QPointF left = note.view->textContainerOrigin();

    // The heading is taller than a body line and its "# " takes no room: ink starts at the padding.
    const QRectF heading = note.firstLine(0);
    const QRectF body = note.firstLine(note.offsetOf("Some"));
    EXPECT_GT(heading.height(), body.height() * 1.5);
    // With left.x() at 0, this area rounds to columns 0 to 4 and the next one to columns 5 to 16,
    // so the two checks share no column.
    EXPECT_EQ(inkIn(image, QRectF(left.x(), heading.top(), 4.5, heading.height())), 0);
    EXPECT_GT(inkIn(image, QRectF(left.x() + 5, heading.top(), 12, heading.height())), 0);

    // One quote bar at the container's left edge.
    const QRectF quote = note.firstLine(note.offsetOf("> A quoted"));
    EXPECT_TRUE(isInk(image.pixel(int(left.x() + 6), int(quote.center().y()))));
    EXPECT_FALSE(isInk(image.pixel(int(left.x() + 12), int(quote.center().y()))));

    // The bullet stands where the hidden "-" is; the task boxes over their hidden "[ ]" and "[x]".
    for (const char *item : {"- first", "- [ ] open", "- [x] done"}) {
        SCOPED_TRACE(item);
        const qsizetype start = note.offsetOf(item);
        const MarkdownTextLayoutFragment &fragment = note.fragmentAt(start);
        // For "- [ ] open" the box belongs at the "[", two units after the "-"; for "- first" the
        // marker is the "-" itself.
        const qsizetype marker = QString(item).startsWith("- [") ? start + 2 : start;
        const auto at = fragment.characterOrigin(marker, note.originOf(fragment));
        ASSERT_TRUE(at.has_value());
        // The area reaches from 0.8 line heights above the point to 0.2 below it: for a line
        // height of 20, 16 above and 4 below.
        EXPECT_GT(inkIn(image, QRectF(at->point.x(), at->point.y() - at->lineHeight * 0.8, 14, at->lineHeight)), 3);
    }

    // The rule crosses the whole container on its line.
    const QRectF rule = note.firstLine(note.offsetOf("---"));
    // The rule is thin and its centre may round to a neighbouring row, so ruleInk accepts ink in
    // this row or the one above or below.
    const int ruleRow = int(std::floor(rule.center().y()));
    auto ruleInk = [&](double x) {
        return isInk(image.pixel(int(x), ruleRow)) || isInk(image.pixel(int(x), ruleRow - 1))
            || isInk(image.pixel(int(x), ruleRow + 1));
    };
    EXPECT_TRUE(ruleInk(left.x() + 1));
    EXPECT_TRUE(ruleInk(left.x() + width - 2));

    // The code block's background reaches the container's right edge, past the code.
    const QRectF code = note.firstLine(note.offsetOf("let answer"));
    const QColor codePixel(image.pixel(int(left.x() + width - 3), int(code.center().y())));
    const QColor tint = TintedCodeHighlighter().codeBlockBackgroundColor().toQColor();
    // The three channel differences are summed, so each may be off by one from rounding. White
    // would differ by about 70.
    EXPECT_LE(std::abs(codePixel.red() - tint.red()) + std::abs(codePixel.green() - tint.green())
                  + std::abs(codePixel.blue() - tint.blue()),
              3);
    // The plain paragraph after it has none.
    const QRectF after = note.firstLine(note.offsetOf("See "));
    EXPECT_FALSE(isInk(image.pixel(int(left.x() + width - 3), int(after.center().y()))));
}
