#pragma once

// The four host services the engine calls, each an interface with a default that does nothing,
// and the value that carries them (with the notification bus) inside the configuration.
// Services are called on the main thread, synchronously, while the editor restyles: answer quickly.

#include "MarkdownEngine/MarkdownEditorBus.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Range.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"

#include <QSizeF>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace md {

struct MarkdownEditorTheme;

/// A value the editor compares between updates to notice that a service's answers changed.
using Fingerprint = QVariant;

/// What a resolver knows of a wiki link's target.
struct WikiLinkResolution {
    QString id;
    bool exists = false;

    friend bool operator==(const WikiLinkResolution &, const WikiLinkResolution &) = default;
};

/// A picture the editor asks the host for: an image embed's name, id and requested width.
struct EmbeddedImageRequest {
    QString name;
    std::optional<QString> id;
    std::optional<double> requestedWidth;

    friend bool operator==(const EmbeddedImageRequest &, const EmbeddedImageRequest &) = default;
};

/// A typeset formula.
///
/// Baseline convention, the same for formulas in body text and in table cells: with an offset
/// of 0 the picture's bottom edge sits on the text baseline; a positive offset raises the
/// picture by that many points and a negative one lowers it (-3 lets a formula's descender
/// reach 3 points below the baseline). This is the convention of a text attachment's bounds,
/// whose y is the offset.
struct LatexRenderResult {
    platform::Image image;
    /// Width and height in points.
    QSizeF size;
    /// How far the picture is raised above the text baseline when shown inline (see above).
    double baselineOffset = 0;
};

/// Resolves wiki-link targets.
class WikiLinkResolver {
public:
    virtual ~WikiLinkResolver() = default;
    /// The target of the link named `target` whose name lies at `range`; none leaves it unresolved.
    virtual std::optional<WikiLinkResolution> resolve(const QString &target, platform::Range range) = 0;
    /// Changes whenever the host's link targets change.
    virtual Fingerprint fingerprint() = 0;
};

/// Provides the pictures of image embeds and image links.
class EmbeddedImageProvider {
public:
    virtual ~EmbeddedImageProvider() = default;
    /// The picture for `request`; none when there is none.
    virtual std::optional<platform::Image> image(const EmbeddedImageRequest &request) = 0;
    /// Changes whenever the host's pictures change; a change empties the editor's image cache.
    virtual Fingerprint fingerprint() = 0;
};

/// Fonts, background and colouring of code.
class SyntaxHighlighter {
public:
    virtual ~SyntaxHighlighter() = default;
    /// The font of code at `size` points.
    virtual platform::Font font(double size) = 0;
    /// The background of fenced code blocks (also how layout recognises code-block paragraphs).
    virtual platform::Color codeBlockBackgroundColor() = 0;
    /// Attributes to lay over a code block's content; none leaves it unhighlighted.
    virtual std::optional<platform::AttributedString> highlight(const QString &code,
                                                                const std::optional<QString> &language) = 0;
    /// A notification the editor's text view posts (itself as sender) after its appearance changed.
    virtual std::optional<QString> appearanceChangeNotification() const = 0;
};

/// Typesets LaTeX formulas.
class LatexRenderer {
public:
    virtual ~LatexRenderer() = default;
    /// `latex` without its delimiters; none leaves the formula as source text.
    virtual std::optional<LatexRenderResult> render(const QString &latex, double fontSize,
                                                    const MarkdownEditorTheme &theme) = 0;
};

/// Resolves nothing; its fingerprint is always 0.
class NoOpWikiLinkResolver final : public WikiLinkResolver {
public:
    std::optional<WikiLinkResolution> resolve(const QString &target, platform::Range range) override;
    Fingerprint fingerprint() override;
};

/// Provides no pictures; its fingerprint is always 0.
class NoOpEmbeddedImageProvider final : public EmbeddedImageProvider {
public:
    std::optional<platform::Image> image(const EmbeddedImageRequest &request) override;
    Fingerprint fingerprint() override;
};

/// Monospaced system font, a fully transparent background, no colouring.
class PlainTextSyntaxHighlighter final : public SyntaxHighlighter {
public:
    platform::Font font(double size) override;
    platform::Color codeBlockBackgroundColor() override;
    std::optional<platform::AttributedString> highlight(const QString &code,
                                                        const std::optional<QString> &language) override;
    std::optional<QString> appearanceChangeNotification() const override;
};

/// Typesets nothing.
class NoOpLatexRenderer final : public LatexRenderer {
public:
    std::optional<LatexRenderResult> render(const QString &latex, double fontSize,
                                            const MarkdownEditorTheme &theme) override;
};

/// The host's services and the notification bus. Copies share the service objects.
struct MarkdownEditorServices {
    std::shared_ptr<WikiLinkResolver> wikiLinks;
    std::shared_ptr<EmbeddedImageProvider> images;
    std::shared_ptr<SyntaxHighlighter> syntaxHighlighter;
    std::shared_ptr<LatexRenderer> latex;
    MarkdownEditorBus bus;

    /// Every service is required (and must not be null).
    MarkdownEditorServices(std::shared_ptr<WikiLinkResolver> wikiLinks, std::shared_ptr<EmbeddedImageProvider> images,
                           std::shared_ptr<SyntaxHighlighter> syntaxHighlighter, std::shared_ptr<LatexRenderer> latex,
                           MarkdownEditorBus bus);

    /// The no-op services and the silent bus. Built once, on first use (from any thread); each
    /// call returns a copy sharing the same service objects.
    static MarkdownEditorServices defaultValue();
};

} // namespace md
