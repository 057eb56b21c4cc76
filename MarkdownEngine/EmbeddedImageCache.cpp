/*
 * Reads image embeds written as "![[name|id|width]]" into value objects, writes them back in one
 * canonical form, and fetches their pictures through a cache. Whole embeds enter through
 * fromMarkdown and embeds inside longer text through rewriteEmbeds; both strip the brackets and
 * leave the pieces to fromInnerText. On a cache miss the parsed reference becomes a request to the
 * host's provider. Cached pictures last only while the provider's fingerprint stays the same.
 */
#include "MarkdownEngine/EmbeddedImageCache.h"

#include "platform/foundation/Regex.h"
#include "platform/foundation/StringRules.h"

#include <charconv>
#include <cmath>
#include <locale.h>
#include <stdlib.h>

namespace md {

namespace {

// The whole piece read as a C-locale floating-point number (strtod's syntax, hexadecimal,
// infinity and not-a-number included), whatever locale the process runs in.
std::optional<double> fullNumber(const QString &piece)
{
    // Needed because strtod_l consumes nothing from an empty string, so its end pointer would
    // equal the end of the text and the check below would accept it as 0.
    if (piece.isEmpty())
        return std::nullopt;
    const QByteArray bytes = piece.toUtf8();
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // Parsing must reach the last byte: "240px" stops at "p" and is refused rather than read as
    // 240.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

// Whole numbers that a 64-bit integer holds are written without a fraction; anything else as
// the shortest text that reads back to the same value ("240.5", "1e+20", "inf").
QString widthText(double width)
{
    constexpr double int64Limit = 9223372036854775808.0; // 2^63
    // The limit is strict because 2^63 itself does not fit in qint64 and the cast would overflow.
    // 240.0 passes and becomes "240"; 240.5 and infinity go on to to_chars.
    if (std::isfinite(width) && width == std::trunc(width) && std::abs(width) < int64Limit)
        return QString::number(qint64(width));
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, width);
    // to_chars writes no terminating zero, so the length comes from the pointer it returns.
    return QString::fromLatin1(buffer, written.ptr - buffer);
}

} // namespace

ImageEmbedReference::ImageEmbedReference(QString name, std::optional<platform::UUID> nodeID,
                                         std::optional<double> requestedWidth)
    : name_(std::move(name)), nodeID_(std::move(nodeID)), requestedWidth_(requestedWidth)
{
}

std::optional<ImageEmbedReference> ImageEmbedReference::fromInnerText(const QString &innerText)
{
    // Splitting yields at least one piece even for empty text, so front() is valid.
    const QStringList pieces = innerText.split(u'|');
    const QString name = platform::trimmed(pieces.front());
    if (name.isEmpty())
        return std::nullopt;
    std::optional<platform::UUID> nodeID;
    std::optional<double> width;
    // Stops once both fields are filled: in "cat|300|200" the width is 300 and the 200 is ignored.
    for (qsizetype i = 1; i < pieces.size() && (!nodeID || !width); ++i) {
        const QString piece = platform::trimmed(pieces[i]);
        if (piece.isEmpty())
            continue;
        // The id is tried before the width, and a piece taken as the id is not read as a number.
        if (!nodeID) {
            if (auto id = platform::UUID::fromString(piece)) {
                nodeID = id;
                continue;
            }
        }
        if (!width) {
            // Zero, negative and unreadable widths leave room for a later piece.
            if (const auto value = fullNumber(piece); value && *value > 0)
                width = value;
        }
    }
    return ImageEmbedReference(name, nodeID, width);
}

std::optional<ImageEmbedReference> ImageEmbedReference::fromMarkdown(const QString &markdown)
{
    // "![[" must stand as three whole characters: a mark that joins the last "[" spoils it.
    if (!markdown.startsWith(u"![[") || !markdown.endsWith(u"]]") || markdown.size() < 5
        || platform::nextGraphemeBoundary(markdown, 2) != 3)
        return std::nullopt;
    // Drops three units in front and two behind: "![[cat|300]]" has 12 units, so mid(3, 7) gives
    // "cat|300".
    return fromInnerText(markdown.mid(3, markdown.size() - 5));
}

QString ImageEmbedReference::rewriteEmbeds(const QString &text,
                                           const std::function<QString(const ImageEmbedReference &)> &transform)
{
    // The matches come from the original text, so embeds that `transform` puts into its result are
    // not expanded again. The callback sees the last embed first, which matters if it keeps state.
    const std::vector<platform::RegexMatch> matches = embedRegex().matches(text);
    QString rewritten = text;
    // From the last match back, so that the earlier ranges still point at their text.
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        const platform::Range inner = match->range(1);
        const auto reference = fromInnerText(text.mid(inner.location, inner.length));
        if (!reference)
            continue;
        const platform::Range whole = match->range(0);
        rewritten.replace(whole.location, whole.length, transform(*reference));
    }
    return rewritten;
}

const platform::Regex &ImageEmbedReference::embedRegex()
{
    static const platform::Regex regex(u"!\\[\\[([^\\]\\r\\n]*)\\]\\]");
    return regex;
}

QString ImageEmbedReference::markdown() const
{
    QStringList pieces {name_};
    if (nodeID_)
        pieces.append(nodeID_->uuidString());
    // Applies the same above-zero rule as fromInnerText, since the public constructor accepts any
    // width.
    if (requestedWidth_ && *requestedWidth_ > 0)
        pieces.append(widthText(*requestedWidth_));
    return QStringLiteral("![[") + pieces.join(u'|') + QStringLiteral("]]");
}

EmbeddedImageRequest ImageEmbedReference::request() const
{
    return EmbeddedImageRequest {name_, nodeID_ ? std::optional<QString>(nodeID_->uuidString()) : std::nullopt,
                                 requestedWidth_};
}

EmbeddedImageCache &EmbeddedImageCache::shared()
{
    static EmbeddedImageCache instance;
    return instance;
}

std::optional<platform::Image> EmbeddedImageCache::image(const ImageEmbedReference &reference,
                                                         const MarkdownEditorServices &services)
{
    // Asked on every call, before the lookup, so that a changed provider is noticed even when the
    // key is cached.
    const Fingerprint fingerprint = services.images->fingerprint();
    if (!lastFingerprint || *lastFingerprint != fingerprint) {
        cache.clear();
        lastFingerprint = fingerprint;
    }
    const QString key = reference.nodeID() ? reference.nodeID()->uuidString() : reference.name();
    if (const auto cached = cache.constFind(key); cached != cache.constEnd())
        return *cached;
    // The request carries the width of the embed that missed; the picture it brings then serves
    // later embeds with the same key.
    std::optional<platform::Image> image = services.images->image(reference.request());
    if (image)
        cache.insert(key, *image);
    return image;
}

} // namespace md
