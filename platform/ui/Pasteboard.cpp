/*
 * Reads and writes the system clipboard through Qt's QMimeData. Readers ask current() for the live
 * contents and give an empty result when the clipboard holds nothing or lacks the type. Writers
 * that add a type take a copy from copyOfCurrent, change it and hand it to write(), which installs
 * it and raises the change count. The free functions recognise image extensions and convert images
 * to and from bytes without touching the clipboard.
 */
#include "platform/ui/Pasteboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QSet>

namespace platform {

Pasteboard& Pasteboard::general()
{
    static Pasteboard board;
    return board;
}

const QMimeData* Pasteboard::current() const
{
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

// Builds a new object because the clipboard's own data is const and belongs to the clipboard. The
// caller owns the copy until it passes it to write(); with nothing on the clipboard the copy is
// empty.
QMimeData* Pasteboard::copyOfCurrent() const
{
    auto* copy = new QMimeData;
    if (const QMimeData* now = current()) {
        for (const QString& format : now->formats())
            copy->setData(format, now->data(format));
    }
    return copy;
}

void Pasteboard::write(QMimeData* data)
{
    // QClipboard takes ownership here, so callers must not use or delete `data` afterwards.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    ++changeCount_;
}

int Pasteboard::clearContents()
{
    // An empty object goes through write() so that clearing raises the change count too.
    write(new QMimeData);
    return changeCount_;
}

QStringList Pasteboard::types() const
{
    const QMimeData* now = current();
    return now ? now->formats() : QStringList();
}

bool Pasteboard::hasType(const QString& type) const
{
    const QMimeData* now = current();
    return now && now->hasFormat(type);
}

std::optional<QString> Pasteboard::stringForType(const QString& type) const
{
    const QMimeData* now = current();
    // A type that is present but empty passes this test and gives an empty string, not nullopt.
    if (!now || !now->hasFormat(type))
        return std::nullopt;
    if (type == PasteboardType::string)
        return now->text();
    if (type == PasteboardType::html)
        return now->html();
    return QString::fromUtf8(now->data(type));
}

std::optional<QByteArray> Pasteboard::dataForType(const QString& type) const
{
    const QMimeData* now = current();
    if (!now || !now->hasFormat(type))
        return std::nullopt;
    return now->data(type);
}

// Sets one type and keeps the others: plain text followed by HTML leaves both on the clipboard,
// while a second plain text replaces the first.
bool Pasteboard::setString(const QString& string, const QString& type)
{
    QMimeData* data = copyOfCurrent();
    if (type == PasteboardType::string)
        data->setText(string);
    else if (type == PasteboardType::html)
        data->setHtml(string);
    else
        data->setData(type, string.toUtf8());
    write(data);
    return true;
}

bool Pasteboard::setData(const QByteArray& bytes, const QString& type)
{
    QMimeData* data = copyOfCurrent();
    data->setData(type, bytes);
    write(data);
    return true;
}

bool Pasteboard::writeFileURLs(const std::vector<QUrl>& urls)
{
    QMimeData* data = copyOfCurrent();
    data->setUrls(QList<QUrl>(urls.begin(), urls.end()));
    write(data);
    return true;
}

bool Pasteboard::writeImage(const QImage& image)
{
    // Encoding comes before any clipboard call, so a null image or a failed save leaves the
    // contents and the change count as they were.
    if (image.isNull())
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return false;
    return setData(png, PasteboardType::png);
}

std::vector<QUrl> Pasteboard::readURLs(bool fileURLsOnly) const
{
    std::vector<QUrl> out;
    const QMimeData* now = current();
    if (!now || !now->hasUrls())
        return out;
    for (const QUrl& url : now->urls()) {
        if (!url.isValid() || (fileURLsOnly && !url.isLocalFile()))
            continue;
        out.push_back(url);
    }
    return out;
}

std::optional<QImage> Pasteboard::readImage() const
{
    const QMimeData* now = current();
    if (!now)
        return std::nullopt;
    // Qt's ready-made image is tried first; if it is absent or null, the image/ formats are
    // decoded in the order offered and the first success wins.
    if (now->hasImage()) {
        QImage image = qvariant_cast<QImage>(now->imageData());
        if (!image.isNull())
            return image;
    }
    for (const QString& format : now->formats()) {
        if (!format.startsWith(QLatin1String("image/")))
            continue;
        QImage image;
        if (image.loadFromData(now->data(format)))
            return image;
    }
    return std::nullopt;
}

bool isImageFileExtension(QStringView extension)
{
    // Built once, on the first call. Entries are lower case to match the lowered argument: "JPG"
    // is looked up as "jpg".
    static const QSet<QByteArray> extensions = [] {
        QSet<QByteArray> all;
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            all.insert(format.toLower());
        // Image files a user may copy even where no plugin decodes them here.
        for (const char* common : {"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp", "heic", "heif", "svg",
                                   "ico", "icns", "avif", "jp2", "tga", "psd", "raw", "dng", "cr2", "nef"})
            all.insert(QByteArray(common));
        // Formats Qt decodes that are text or metadata, not pictures a user copies.
        all.remove("xpm");
        return all;
    }();
    return !extension.isEmpty() && extensions.contains(extension.toString().toLower().toLatin1());
}

std::optional<QImage> decodeImage(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    QImage image;
    // No format is passed, so Qt works it out from the bytes themselves.
    if (!image.loadFromData(data) || image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QByteArray> pngData(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || out.isEmpty())
        return std::nullopt;
    return out;
}

} // namespace platform
