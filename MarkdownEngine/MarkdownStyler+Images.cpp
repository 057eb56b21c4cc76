// Image links and image embeds shown as the host's pictures when they stand alone in their paragraph.

#include "MarkdownEngine/MarkdownStyler.h"

#include "MarkdownEngine/EmbeddedImageCache.h"
#include "MarkdownEngine/LayoutBridge.h"
#include "MarkdownEngine/MarkdownEditorServices.h"
#include "MarkdownEngine/RenderingAttributeKeys.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextLayoutManager.h"

#include <algorithm>

namespace md::MarkdownStyler {

namespace {

using platform::AttributeValue;
using platform::Range;
namespace Name = platform::AttributeName;

QString textOf(const QString &text, Range range)
{
    return text.mid(range.location, range.length);
}

// The width a picture may take: the text container's line width, else a fixed fallback when
// there is no container or its width is not believable.
double availableWidth(const StylingContext &context)
{
    const ImageEmbedStyle &style = context.configuration.imageEmbed;
    const platform::TextLayoutManager *manager =
        context.layoutBridge ? context.layoutBridge->textLayoutManager() : nullptr;
    if (manager && manager->textContainer()) {
        const platform::TextContainer &container = *manager->textContainer();
        const double width = container.size().width() - 2 * container.lineFragmentPadding();
        if (width > 0 && width < style.unreasonableMaxWidth)
            return width;
    }
    return style.fallbackMaxWidth;
}

// What differs between the two kinds of image token.
struct ImageSource {
    platform::Image image;
    /// The width to show the picture at, before the available width caps it.
    double targetWidth = 0;
    /// What the block-image routine measures each marker with.
    std::vector<QString> markerTexts;
    /// The text whose leading blanks move the picture's anchor.
    QString blockText;
    /// Source characters no marker covers that must be hidden too (a link's url).
    std::optional<Range> uncoveredSource;
};

// Shows `source` for `token`: a block picture in place of the source away from the caret, a
// preview under the visible source at it; muted markers when the token shares its paragraph.
void showImage(const MarkdownToken &token, bool active, const ImageSource &source, const StylingContext &context,
               StylingRuns &runs)
{
    const ImageEmbedStyle &style = context.configuration.imageEmbed;
    const MarkdownEditorTheme &theme = context.configuration.theme;
    const std::optional<Range> paragraph = emptyParagraphRange(context.nsText, token.range);
    if (!paragraph) {
        appendColorRuns(token.markerRanges, runs, theme);
        return;
    }
    const QSizeF natural = source.image.size();
    const double target = std::min(availableWidth(context), source.targetWidth);
    const double scale = natural.width() > 0 ? target / natural.width() : 1;
    const QSizeF drawn(natural.width() * scale, natural.height() * scale);
    const double lineHeight = context.baseFont.lineHeight();

    if (active) {
        // The source line keeps its height; the spacing after it makes room for the preview.
        platform::ParagraphStyle previewStyle;
        previewStyle.paragraphSpacingBefore = std::max(0.0, style.paragraphSpacing);
        previewStyle.alignment = platform::TextAlignment::left;
        previewStyle.minimumLineHeight = std::max(0.0, lineHeight);
        previewStyle.maximumLineHeight = std::max(0.0, lineHeight);
        previewStyle.paragraphSpacing = std::max(0.0, style.paragraphSpacing + style.imageGap + drawn.height());
        runs.push_back({*paragraph, {{Name::paragraphStyle, AttributeValue(previewStyle)}}});
        runs.push_back({token.range,
                        {{AttributeKey::latexRenderedImage(), AttributeValue(source.image)},
                         {AttributeKey::latexImageBounds(), AttributeValue(QRectF(QPointF(0, 0), drawn))},
                         {AttributeKey::latexIsBlock(), AttributeValue(true)},
                         {AttributeKey::latexBlockOffsetY(), AttributeValue(style.imageGap + lineHeight)}}});
        appendColorRuns(token.markerRanges, runs, theme);
        return;
    }

    platform::ParagraphStyle anchorStyle;
    anchorStyle.paragraphSpacingBefore = std::max(0.0, style.paragraphSpacing);
    anchorStyle.alignment = platform::TextAlignment::left;
    applyBlockImageAttributes(token.range.location, token.contentRange, token.markerRanges, source.blockText,
                              source.image, anchorStyle, QRectF(QPointF(0, 0), drawn), style.paragraphSpacing,
                              drawn.width(), drawn.height(), *paragraph, {}, source.markerTexts, context, runs);
    if (source.uncoveredSource) {
        StylingRuns hidden = hiddenSourceRuns(*source.uncoveredSource, textOf(context.nsText, *source.uncoveredSource),
                                              context.latexMarkerFont);
        runs.insert(runs.end(), std::make_move_iterator(hidden.begin()), std::make_move_iterator(hidden.end()));
    }
}

// Calls `body` with each token of `kind` outside code, its index and whether the caret is on it.
template <typename Body>
void forEachImageToken(const StylingContext &context, MarkdownTokenKind kind, Body &&body)
{
    for (size_t index = 0; index < context.tokens.size(); ++index) {
        const MarkdownToken &token = context.tokens[index];
        if (token.kind != kind || MarkdownToken::anyIntersects(token.range, context.codeTokens))
            continue;
        body(token, context.activeTokenIndices.contains(qsizetype(index)));
    }
}

bool isShowable(const std::optional<platform::Image> &image)
{
    return image && !image->isNull();
}

} // namespace

StylingRuns styleImageEmbeds(const StylingContext &context)
{
    StylingRuns runs;
    const ImageEmbedStyle &style = context.configuration.imageEmbed;
    forEachImageToken(context, MarkdownTokenKind::imageEmbed, [&](const MarkdownToken &token, bool active) {
        const QString inner = textOf(context.nsText, token.contentRange);
        const std::optional<ImageEmbedReference> reference = ImageEmbedReference::fromInnerText(inner);
        const std::optional<platform::Image> image =
            reference ? EmbeddedImageCache::shared().image(*reference, context.configuration.services) : std::nullopt;
        if (!isShowable(image) || token.markerRanges.size() < 2) {
            appendColorRuns(token.markerRanges, runs, context.configuration.theme);
            return;
        }
        // An embed keeps its natural width unless its writer asked for one; asked-for widths
        // are never below the minimum.
        const std::optional<double> requested = reference->requestedWidth();
        const double target =
            requested && *requested > 0 ? std::max(style.minimumWidth, *requested) : image->size().width();
        showImage(token, active,
                  ImageSource {*image, target, {QStringLiteral("![["), QStringLiteral("]]")}, inner, std::nullopt},
                  context, runs);
    });
    return runs;
}

StylingRuns styleImageLinks(const StylingContext &context)
{
    StylingRuns runs;
    const ImageEmbedStyle &style = context.configuration.imageEmbed;
    forEachImageToken(context, MarkdownTokenKind::imageLink, [&](const MarkdownToken &token, bool active) {
        if (token.markerRanges.size() < 4) {
            appendColorRuns(token.markerRanges, runs, context.configuration.theme);
            return;
        }
        const qsizetype urlStart = token.markerRanges[2].end();
        const Range url(urlStart, token.markerRanges[3].location - urlStart);
        const EmbeddedImageRequest request {textOf(context.nsText, url), std::nullopt, std::nullopt};
        const std::optional<platform::Image> image = context.configuration.services.images->image(request);
        if (!isShowable(image)) {
            appendColorRuns(token.markerRanges, runs, context.configuration.theme);
            return;
        }
        // Small pictures of links are enlarged to the minimum width.
        const double target = std::max(style.minimumWidth, image->size().width());
        showImage(token, active,
                  ImageSource {*image,
                               target,
                               {QStringLiteral("!["), QStringLiteral("]"), QStringLiteral("("), QStringLiteral(")")},
                               textOf(context.nsText, token.range),
                               url},
                  context, runs);
    });
    return runs;
}

} // namespace md::MarkdownStyler
