#pragma once

// Image embeds, the engine's own syntax for a host-provided picture inside a note:
// "![[" name "|" id "|" width "]]", the pieces after the name in any order. The value type that
// reads and writes that syntax, and the process-wide cache of the pictures the host gives for it.

#include "MarkdownEngine/MarkdownEditorServices.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/Image.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace platform {
class Regex;
}

namespace md {

/// One image embed: a name, the image's id and the width the writer asked for.
class ImageEmbedReference {
public:
    ImageEmbedReference(QString name, std::optional<platform::UUID> nodeID, std::optional<double> requestedWidth);

    /// Parses the text between "![[" and "]]": pieces split on "|" and trimmed; the first is the
    /// name, then the first piece that is a UUID is the id and the first positive number the
    /// width, in any order; other pieces are ignored. None when the name is empty.
    static std::optional<ImageEmbedReference> fromInnerText(const QString &innerText);
    /// Parses a whole embed, "![[" inner text "]]"; none when the text is not one or its inner
    /// text does not parse.
    static std::optional<ImageEmbedReference> fromMarkdown(const QString &markdown);
    /// `text` with every embed that parses replaced by `transform`'s text for it; embeds that do
    /// not parse stay as they are (and `transform` is not called for them).
    static QString rewriteEmbeds(const QString &text,
                                 const std::function<QString(const ImageEmbedReference &)> &transform);
    /// "!\[\[([^\]\r\n]*)\]\]": group 1 is the inner text, which holds no "]" and no line break.
    /// Compiled once, on first use.
    static const platform::Regex &embedRegex();

    const QString &name() const { return name_; }
    const std::optional<platform::UUID> &nodeID() const { return nodeID_; }
    const std::optional<double> &requestedWidth() const { return requestedWidth_; }

    /// The canonical embed: name, then the upper-case id when present, then the width when it is
    /// above zero (whole numbers without a fraction), joined by "|" inside "![[" and "]]".
    QString markdown() const;
    /// What the host's image provider is asked for.
    EmbeddedImageRequest request() const;

private:
    QString name_;
    std::optional<platform::UUID> nodeID_;
    std::optional<double> requestedWidth_;
};

/// The pictures of image embeds, keyed by the embed's id (else its name), valid for one provider
/// fingerprint. Fills on demand, empties when the fingerprint changes, never evicts otherwise.
/// Main thread only; not safe for concurrent use.
class EmbeddedImageCache {
public:
    /// The one process-wide cache, made on first use.
    static EmbeddedImageCache &shared();

    /// The picture for `reference`: from the cache when present, else from `services.images`
    /// (kept when it gives one; an absent answer is asked again next time). The requested width
    /// is not part of the key, so embeds of one image at different widths share its picture.
    std::optional<platform::Image> image(const ImageEmbedReference &reference, const MarkdownEditorServices &services);

    EmbeddedImageCache(const EmbeddedImageCache &) = delete;
    EmbeddedImageCache &operator=(const EmbeddedImageCache &) = delete;

private:
    EmbeddedImageCache() = default;

    QHash<QString, platform::Image> cache;
    std::optional<Fingerprint> lastFingerprint;
};

} // namespace md
