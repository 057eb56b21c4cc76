#pragma once

// Host services that draw formulas and give pictures of known sizes, and record what they are asked.

#include "MarkdownEngine/MarkdownEditorConfiguration.h"
#include "MarkdownEngine/MarkdownEditorServices.h"
#include "MarkdownEngine/MarkdownEditorTheme.h"
#include "MarkdownEngine/MarkdownStyler.h"
#include "MarkdownEngine/MarkdownTokenizer.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/UUID.h"

#include <QColor>
#include <QHash>
#include <QImage>

#include <memory>
#include <vector>

namespace media_test {

/// A solid picture of `width` x `height` points.
inline platform::Image solidImage(double width, double height, QColor color = QColor(200, 30, 30))
{
    QImage pixels(std::max(1, int(width)), std::max(1, int(height)), QImage::Format_ARGB32_Premultiplied);
    pixels.fill(color);
    return platform::Image(pixels, QSizeF(width, height));
}

/// Draws every formula but "\bad" as a picture of a fixed size, offset and colour.
class FakeLatexRenderer final : public md::LatexRenderer {
public:
    struct Call {
        QString latex;
        double fontSize;
        platform::Color lightText;
        platform::Color darkText;
    };

    QSizeF size {40, 12};
    double baselineOffset = -3;
    std::vector<Call> calls;

    std::optional<md::LatexRenderResult> render(const QString &latex, double fontSize,
                                                const md::MarkdownEditorTheme &theme) override
    {
        calls.push_back({latex, fontSize, theme.latexLightModeText, theme.latexDarkModeText});
        if (latex == QStringLiteral("\\bad"))
            return std::nullopt;
        return md::LatexRenderResult {solidImage(size.width(), size.height(), QColor(30, 60, 200)), size,
                                      baselineOffset};
    }
};

/// Gives a picture for each name it knows; counts requests; its fingerprint is settable.
class FakeImageProvider final : public md::EmbeddedImageProvider {
public:
    QHash<QString, platform::Image> images;
    std::vector<md::EmbeddedImageRequest> requests;
    md::Fingerprint currentFingerprint = platform::UUID().uuidString(); // a fresh cache per provider

    std::optional<platform::Image> image(const md::EmbeddedImageRequest &request) override
    {
        requests.push_back(request);
        const QString key = request.id ? *request.id : request.name;
        if (const auto found = images.constFind(key); found != images.constEnd())
            return *found;
        if (const auto found = images.constFind(request.name); found != images.constEnd())
            return *found;
        return std::nullopt;
    }
    md::Fingerprint fingerprint() override { return currentFingerprint; }
};

/// The default configuration with the two fakes as its renderer and image provider.
struct FakeMedia {
    std::shared_ptr<FakeLatexRenderer> latex = std::make_shared<FakeLatexRenderer>();
    std::shared_ptr<FakeImageProvider> images = std::make_shared<FakeImageProvider>();
    md::MarkdownEditorConfiguration configuration = md::MarkdownEditorConfiguration::defaultValue();

    FakeMedia()
    {
        const md::MarkdownEditorServices defaults = md::MarkdownEditorServices::defaultValue();
        configuration.services = md::MarkdownEditorServices(defaults.wikiLinks, images, defaults.syntaxHighlighter,
                                                            latex, defaults.bus);
    }

    /// The token passes' context for `text` with the caret at `caret` (-1: nothing active).
    md::MarkdownStyler::StylingContext context(const QString &text, qsizetype caret = -1,
                                               std::shared_ptr<md::LayoutBridge> bridge = nullptr,
                                               double fontSize = 14) const
    {
        std::vector<md::MarkdownToken> tokens = md::MarkdownTokenizer::tokens(text);
        const auto active = md::MarkdownTokenizer::activeTokenIndices(
            platform::Range(std::max<qsizetype>(caret, 0), 0), tokens, text, caret < 0);
        return md::MarkdownStyler::makeStylingContext(text, std::move(tokens), active,
                                                      platform::Font::systemFont(fontSize), std::move(bridge),
                                                      configuration);
    }
};

/// What `runs` leave on each character when applied in order, as the pipeline does.
inline platform::AttributedString flattened(const QString &text, const md::StylingRuns &runs)
{
    platform::AttributedString result(text);
    for (const md::StylingRun &run : runs)
        result.addAttributes(run.attributes, run.range);
    return result;
}

} // namespace media_test
