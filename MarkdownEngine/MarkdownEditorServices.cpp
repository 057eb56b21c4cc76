#include "MarkdownEngine/MarkdownEditorServices.h"

#include <utility>

namespace md {

std::optional<WikiLinkResolution> NoOpWikiLinkResolver::resolve(const QString &, platform::Range)
{
    return std::nullopt;
}

Fingerprint NoOpWikiLinkResolver::fingerprint()
{
    // A constant compares equal on every update, so this resolver never signals a change.
    return Fingerprint(0);
}

std::optional<platform::Image> NoOpEmbeddedImageProvider::image(const EmbeddedImageRequest &)
{
    return std::nullopt;
}

Fingerprint NoOpEmbeddedImageProvider::fingerprint()
{
    return Fingerprint(0);
}

platform::Font PlainTextSyntaxHighlighter::font(double size)
{
    return platform::Font::monospacedSystemFont(size, platform::FontWeight::regular);
}

platform::Color PlainTextSyntaxHighlighter::codeBlockBackgroundColor()
{
    // Alpha 0 makes the background invisible while still returning a colour, as the interface has
    // no way to answer "none".
    return platform::Color::textBackground().withAlpha(0);
}

std::optional<platform::AttributedString> PlainTextSyntaxHighlighter::highlight(const QString &,
                                                                                const std::optional<QString> &)
{
    return std::nullopt;
}

std::optional<QString> PlainTextSyntaxHighlighter::appearanceChangeNotification() const
{
    return std::nullopt;
}

std::optional<LatexRenderResult> NoOpLatexRenderer::render(const QString &, double, const MarkdownEditorTheme &)
{
    return std::nullopt;
}

// Takes the pointers by value and moves them in, sharing ownership with the host; null is not
// checked here.
MarkdownEditorServices::MarkdownEditorServices(std::shared_ptr<WikiLinkResolver> wikiLinks,
                                               std::shared_ptr<EmbeddedImageProvider> images,
                                               std::shared_ptr<SyntaxHighlighter> syntaxHighlighter,
                                               std::shared_ptr<LatexRenderer> latex, MarkdownEditorBus bus)
    : wikiLinks(std::move(wikiLinks)),
      images(std::move(images)),
      syntaxHighlighter(std::move(syntaxHighlighter)),
      latex(std::move(latex)),
      bus(std::move(bus))
{
}

MarkdownEditorServices MarkdownEditorServices::defaultValue()
{
    // The static keeps its own reference to each service, so these objects outlive the copies
    // handed out.
    static const MarkdownEditorServices services(
        std::make_shared<NoOpWikiLinkResolver>(), std::make_shared<NoOpEmbeddedImageProvider>(),
        std::make_shared<PlainTextSyntaxHighlighter>(), std::make_shared<NoOpLatexRenderer>(),
        MarkdownEditorBus::defaultValue());
    return services;
}

} // namespace md
