#pragma once

#include <QByteArray>
#include <QImage>
#include <QUrl>

#include <optional>

namespace platform {
class Pasteboard;
}

namespace md {

/// Image queries on a pasteboard, for a host's paste hook and the editor's paste validation.
/// Stateless; main thread only.
namespace PasteboardImageReader {

/// True when the pasteboard holds an image file URL or image data.
bool hasImage(const platform::Pasteboard &pasteboard);
/// The first local file URL whose extension names an image type.
std::optional<QUrl> imageFileURL(const platform::Pasteboard &pasteboard);
/// The pasteboard's image as PNG: its PNG data as it is, else its TIFF, its image object or the
/// first other type that decodes as an image, converted.
std::optional<QByteArray> imagePNGData(const platform::Pasteboard &pasteboard);
/// `image` as PNG data; none for a null image.
std::optional<QByteArray> pngData(const QImage &image);

} // namespace PasteboardImageReader

} // namespace md
