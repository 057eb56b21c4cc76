/*
 * Checks painted text by looking for ink in images and comparing its place with measured or
 * laid-out geometry. One path goes from an attributed storage through a content storage and layout
 * manager to fragments that draw themselves; the other uses StringDrawing, which measures and
 * draws a string directly. Pixel checks have tolerances because glyphs have side bearings and
 * antialiased edges. The appearance is shared state, so the code that changes it sets it back to
 * light at the end.
 */
#include "platform/foundation/TextStorage.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ParagraphStyle.h"
#include "platform/text/StringDrawing.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextContentStorage.h"
#include "platform/text/TextLayoutFragment.h"
#include "platform/text/TextLayoutManager.h"

#include <QDir>
#include <QPainter>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// The limit separates dark text from light backgrounds. The pale code background used below has a
// grey value of about 225 and so does not count as ink, while pure red, at 87, does.
bool isInk(QRgb pixel) { return qGray(pixel) < 160; }

// The leftmost column with ink in the band of rows [top, bottom); -1 when there is none.
int firstInkColumn(const QImage& image, int top, int bottom)
{
    // Columns are the outer loop, so the first hit is the leftmost one whatever its row. The row
    // limits are clamped to the image, so a band may reach past its edges.
    for (int x = 0; x < image.width(); ++x)
        for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
            if (isInk(image.pixel(x, y)))
                return x;
    return -1;
}

Attributes bodyAttributes()
{
    return {{AttributeName::font, Font::systemFont(14)}, {AttributeName::foregroundColor, Color::black()}};
}

// Makes characters practically invisible without removing them from the text: the tiny font gives
// them almost no advance, and the negative kern takes off about as much as is left.
Attributes hiddenMarkerAttributes()
{
    return {{AttributeName::font, Font::systemFont(0.1)}, {AttributeName::kern, -0.1}};
}

// Both indents are set so that wrapped lines would start at the same place as the first one.
ParagraphStyle indented(double indent)
{
    ParagraphStyle style;
    style.firstLineHeadIndent = indent;
    style.headIndent = indent;
    return style;
}

} // namespace

TEST(TextRendering, PaintsAStyledSampleWhereTheGeometrySays)
{
    const QString text = "# Heading\n"        // 0..10
                         "- first item\n"     // 10..23
                         "- nested item\n"    // 23..37
                         "code line\n"        // 37..47
                         "**bold** end\n";    // 47..60
    auto storage = std::make_shared<TextStorage>(text, bodyAttributes());
    // Groups the attribute changes into one edit. The ranges count characters of the whole text,
    // using the offsets noted beside its lines.
    storage->beginEditing();
    // Characters 2 to 9 are the word "Heading", without the marker before it or the line break
    // after it.
    storage->addAttribute(AttributeName::font, Font::systemFont(28).bolded(), Range(2, 7));
    storage->addAttributes(hiddenMarkerAttributes(), Range(0, 2));
    storage->addAttribute(AttributeName::paragraphStyle, indented(18), Range(10, 13));
    storage->addAttribute(AttributeName::paragraphStyle, indented(54), Range(23, 14));
    const Color codeBackground = Color::srgb(0.8, 0.9, 1.0);
    // Nine characters, so the line break at 46 keeps the body font and has no background.
    storage->addAttribute(AttributeName::font, Font::monospacedSystemFont(13), Range(37, 9));
    storage->addAttribute(AttributeName::backgroundColor, codeBackground, Range(37, 9));
    storage->addAttributes(hiddenMarkerAttributes(), Range(47, 2));
    // The closing marker starts at 53: the line starts at 47, the opening marker takes two
    // characters and "bold" four.
    storage->addAttributes(hiddenMarkerAttributes(), Range(53, 2));
    storage->endEditing();

    TextContentStorage content;
    content.setTextStorage(storage);
    TextLayoutManager manager;
    content.addTextLayoutManager(&manager);
    // Only the width is limited, so lines wrap at 360 while the text may grow downward as far as
    // it needs.
    manager.setTextContainer(std::make_shared<TextContainer>(QSizeF(360, TextContainer::unbounded)));
    // Layout comes before the usage bounds are read, so the image is sized from exact heights and
    // not from estimates.
    manager.ensureLayoutForRange(manager.documentRange());

    const QRectF usage = manager.usageBoundsForTextContainer();
    // The height is rounded up so that a fractional last row still has a pixel row.
    QImage image(int(usage.width()), int(std::ceil(usage.height())), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    std::vector<QRectF> frames;
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        GraphicsContext context(&painter);
        manager.enumerateTextLayoutFragments(std::nullopt, TextLayoutFragmentEnumerationOptions::ensuresLayout,
                                             [&](TextLayoutFragment& fragment) {
                                                 frames.push_back(fragment.layoutFragmentFrame());
                                                 // Each fragment is drawn at its own frame's origin,
                                                 // so image pixels and layout coordinates agree and
                                                 // the frames can be used as pixel bands below.
                                                 fragment.draw(fragment.layoutFragmentFrame().topLeft(), context);
                                                 return true;
                                             });
    }
    // The directory has to exist first, because QImage::save does not create it.
    QDir().mkpath(VELUN_TEST_ARTIFACTS);
    image.save(QString(VELUN_TEST_ARTIFACTS) + "/text-rendering-sample.png");
    // A fatal check: the bands below index the frames 0 to 4 directly.
    ASSERT_EQ(frames.size(), 5u);

    auto band = [&](size_t i) { return std::pair(int(frames[i].top()), int(frames[i].bottom())); };
    // Heading: its hidden "# " takes no room, so ink starts at the line's padding; it is tall.
    const auto [headingTop, headingBottom] = band(0);
    EXPECT_GT(frames[0].height(), frames[1].height() * 1.5);
    const int headingInk = firstInkColumn(image, headingTop, headingBottom);
    EXPECT_GE(headingInk, 5);
    EXPECT_LE(headingInk, 9);
    // List lines start at their indents.
    const auto [firstTop, firstBottom] = band(1);
    // The expected column is the padding of 5 plus the indent of 18, so 23; the tolerance covers
    // the bearing of the "-" glyph.
    EXPECT_NEAR(firstInkColumn(image, firstTop, firstBottom), 5 + 18, 3);
    const auto [nestedTop, nestedBottom] = band(2);
    EXPECT_NEAR(firstInkColumn(image, nestedTop, nestedBottom), 5 + 54, 3);
    // The code line's background fills its line box from the padding on, above the glyphs too.
    EXPECT_EQ(image.pixel(6, int(frames[3].top()) + 1), codeBackground.toQColor().rgb());
    // Well to the right of the short code line the page is still white, so the background ends
    // with the text and does not run across the container.
    EXPECT_EQ(image.pixel(350, int(frames[3].top()) + 1), QColor(Qt::white).rgb());
    // Hidden emphasis markers: the word starts at the padding.
    const auto [boldTop, boldBottom] = band(4);
    EXPECT_LE(firstInkColumn(image, boldTop, boldBottom), 9);
}

TEST(StringDrawing, MeasuresAndDrawsLikeTheLayout)
{
    const Font font = Font::systemFont(16);
    const Attributes attributes{{AttributeName::font, font}, {AttributeName::foregroundColor, Color::black()}};
    const QSizeF size = StringDrawing::sizeWithAttributes("Hello world", attributes);
    EXPECT_NEAR(size.width(), font.width("Hello world"), 1.0);
    EXPECT_NEAR(size.height(), font.lineHeight(), 1.0);
    // A line break inside the string adds one whole line height, nothing more.
    EXPECT_NEAR(StringDrawing::sizeWithAttributes("a\nb", attributes).height(), 2 * size.height(), 0.01);
    // On an unbounded line there is nothing to align in: every alignment measures and draws alike.
    ParagraphStyle rightAligned;
    rightAligned.alignment = TextAlignment::right;
    ParagraphStyle centred;
    centred.alignment = TextAlignment::center;
    for (const ParagraphStyle& style : {rightAligned, centred}) {
        Attributes aligned = attributes;
        aligned.insert(AttributeName::paragraphStyle, style);
        // The width must stay that of the text itself. An alignment that took effect on an
        // unbounded line would shift or widen the result.
        EXPECT_NEAR(StringDrawing::sizeWithAttributes("Hello world", aligned).width(), size.width(), 0.01);
    }
    Attributes alignedRight = attributes;
    alignedRight.insert(AttributeName::paragraphStyle, rightAligned);

    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        GraphicsContext context(&painter);
        GraphicsStateScope scope(context);
        StringDrawing::drawAtPoint("Hello", QPointF(40, 10), attributes);
        // Right-aligned text still starts at the given point, here 120, instead of ending there.
        StringDrawing::drawAtPoint("Hello", QPointF(120, 10), alignedRight);
        // Wrapped to a narrow rectangle and clipped to it.
        StringDrawing::drawWithRect(AttributedString("wrap these words", attributes), QRectF(40, 50, 60, 20));
    }
    // The expected column is one to the right of the drawing point at 40, because the stem of the
    // "H" starts a little after its origin.
    EXPECT_NEAR(firstInkColumn(image, 10, 10 + int(size.height())), 41, 2);
    // The copy starts at column 100, which leaves out the first "Hello"; otherwise the search
    // would stop there. The second one, drawn at 120, is at about 20 in the copy.
    EXPECT_NEAR(firstInkColumn(image.copy(100, 0, 100, 100), 10, 10 + int(size.height())), 21, 2);
    // Nothing is painted above the drawing point, so y is the top of the line and not its
    // baseline.
    EXPECT_EQ(firstInkColumn(image, 0, 9), -1);
    EXPECT_EQ(firstInkColumn(image, 71, 100), -1); // the second wrapped line is clipped away
    EXPECT_NE(firstInkColumn(image, 50, 70), -1);
}

TEST(StringDrawing, MeasuresEachTextWithItsOwnAttributesAcrossRepeats)
{
    // Repeated questions in turn, with the text, its font or its kern changed between them: each
    // answer is what that text and those attributes measure, whatever was measured before.
    struct Question {
        QString text;
        double fontSize;
        double kern;
    };
    // The variants differ from the first in size, kern or text, so an answer reused for the wrong
    // combination would show. For example, kern 4 on the three characters of "[ ]" adds 12 to the
    // width.
    const Question questions[] = {{"[ ]", 12, 0}, {"[ ]", 24, 0}, {"[ ]", 12, 4}, {"[x]", 12, 0}, {"\u2022", 12, 0}};
    // The first round measures each variant for the first time; the later ones ask again after the
    // others have come in between.
    for (int round = 0; round < 3; ++round) {
        for (const Question& q : questions) {
            const Font font = Font::systemFont(q.fontSize);
            Attributes attributes{{AttributeName::font, font}};
            if (q.kern > 0)
                attributes.insert(AttributeName::kern, q.kern);
            const QSizeF size = StringDrawing::sizeWithAttributes(q.text, attributes);
            // Kern is added to every character's advance.
            EXPECT_NEAR(size.width(), font.width(q.text) + q.kern * double(q.text.size()), 1.0)
                << q.text.toStdString() << " " << q.fontSize << " round " << round;
            EXPECT_NEAR(size.height(), font.lineHeight(), 1.0) << q.text.toStdString() << " " << q.fontSize;
        }
    }
}

TEST(StringDrawing, DrawsARepeatedTextInTheColoursOfTheCurrentAppearance)
{
    // The same text and attributes drawn in turn under each appearance: the ink follows the
    // appearance the colour resolves against at each draw.
    const Color ink = Color::dynamic("test.ink", Color::srgb(1, 0, 0), Color::srgb(0, 0, 1));
    // Made once and reused for all draws: the attributes hold the dynamic colour itself, not the
    // value it had when they were built.
    const Attributes attributes{{AttributeName::font, Font::systemFont(20)}, {AttributeName::foregroundColor, ink}};
    const auto inkOf = [&] {
        QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            GraphicsContext context(&painter);
            GraphicsStateScope scope(context);
            StringDrawing::drawAtPoint("\u2022\u2022", QPointF(5, 5), attributes);
        }
        int red = 0, blue = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // A high red channel alone would also match the white background, so blue must be
                // low as well. The next line does the same with the channels swapped.
                red += c.red() > 200 && c.blue() < 80;
                blue += c.blue() > 200 && c.red() < 80;
            }
        return std::pair(red > 0, blue > 0);
    };
    // Light comes twice, so that going back is covered too, with the dark result drawn in between.
    for (const Appearance appearance : {Appearance::light, Appearance::dark, Appearance::light}) {
        setCurrentAppearance(appearance);
        const auto [red, blue] = inkOf();
        EXPECT_EQ(red, appearance == Appearance::light);
        EXPECT_EQ(blue, appearance == Appearance::dark);
    }
    // The appearance outlives this test, so it is put back for whatever runs next in the same
    // process.
    setCurrentAppearance(Appearance::light);
}

TEST(TextRendering, LinesThroughAndUnderTextInTheirColoursAndClearTextUnpainted)
{
    const Attributes body = bodyAttributes();
    // Starts from the body attributes with clear text, so whatever is painted comes from the extra
    // attributes. These are inserted last and could replace the clear colour.
    auto with = [&](std::initializer_list<std::pair<QString, AttributeValue>> extra) {
        Attributes attributes = body;
        attributes.insert(AttributeName::foregroundColor, Color::clear());
        for (const auto& [key, value] : extra)
            attributes.insert(key, value);
        return attributes;
    };
    const Color red = Color::srgb(1, 0, 0);
    struct Case {
        const char* name;
        Attributes attributes;
        bool painted; // anything at all
        bool red;     // in the line's own colour
    };
    // A line without a colour of its own takes the text's colour, so on clear text the last case
    // paints nothing. The style value may be an integer or a double.
    const Case cases[] = {
        {"body text", body, true, false},
        {"clear text", with({}), false, false},
        {"strikethrough", with({{AttributeName::strikethroughStyle, 1}, {AttributeName::strikethroughColor, red}}), true, true},
        {"strikethrough style as a double", with({{AttributeName::strikethroughStyle, 1.0}, {AttributeName::strikethroughColor, red}}), true, true},
        {"underline", with({{AttributeName::underlineStyle, 1}, {AttributeName::underlineColor, red}}), true, true},
        {"strikethrough in the clear text colour", with({{AttributeName::strikethroughStyle, 1}}), false, false},
    };
    for (const Case& c : cases) {
        QImage image(120, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            GraphicsContext context(&painter);
            GraphicsStateScope scope(context);
            StringDrawing::drawAtPoint("Hello", QPointF(10, 10), c.attributes);
        }
        int ink = 0;
        int redInk = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                ink += isInk(pixel);
                // Red must be strong and green weak, which leaves out both the white page and
                // black text.
                redInk += qRed(pixel) > 180 && qGreen(pixel) < 80;
            }
        }
        EXPECT_EQ(ink > 0 || redInk > 0, c.painted) << c.name;
        EXPECT_EQ(redInk > 0, c.red) << c.name;
    }
}
