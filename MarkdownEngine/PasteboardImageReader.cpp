/*
 * Looks for a picture on a pasteboard, either as an image file's URL or as data turned into PNG.
 * The data search tries the direct formats first and decodes other types only when those give
 * nothing.
 */
#include "MarkdownEngine/PasteboardImageReader.h"

#include "platform/ui/Pasteboard.h"

#include <QFileInfo>

namespace md::PasteboardImageReader {

using platform::Pasteboard;
namespace PasteboardType = platform::PasteboardType;

std::optional<QUrl> imageFileURL(const Pasteboard &pasteboard)
{
    for (const QUrl &url : pasteboard.readURLs(true)) {
        // Judges by the last extension in the path, so "a.b.png" counts as "png"; the file is not
        // opened.
        if (platform::isImageFileExtension(QFileInfo(url.path()).suffix()))
            return url;
    }
    return std::nullopt;
}

std::optional<QByteArray> pngData(const QImage &image) { return platform::pngData(image); }

std::optional<QByteArray> imagePNGData(const Pasteboard &pasteboard)
{
    // An empty PNG entry counts as none and the search goes on.
    if (std::optional<QByteArray> png = pasteboard.dataForType(PasteboardType::png); png && !png->isEmpty())
        return png;
    if (std::optional<QByteArray> tiff = pasteboard.dataForType(PasteboardType::tiff)) {
        // Once the TIFF decodes, its conversion is the final answer, even when that is none.
        if (std::optional<QImage> image = platform::decodeImage(*tiff))
            return pngData(*image);
    }
    // The image object, then any other type whose bytes decode as a picture.
    if (std::optional<QImage> image = pasteboard.readImage()) {
        if (std::optional<QByteArray> png = pngData(*image))
            return png;
    }
    for (const QString &type : pasteboard.types()) {
        // PNG and TIFF were tried above, and text is not worth decoding.
        if (type == PasteboardType::png || type == PasteboardType::tiff || type.startsWith(QLatin1String("text/")))
            continue;
        if (std::optional<QByteArray> data = pasteboard.dataForType(type)) {
            if (std::optional<QImage> image = platform::decodeImage(*data))
                return pngData(*image);
        }
    }
    return std::nullopt;
}

// The URL test comes first, so image data is converted only when no image file is found.
bool hasImage(const Pasteboard &pasteboard) { return imageFileURL(pasteboard) || imagePNGData(pasteboard); }

} // namespace md::PasteboardImageReader
