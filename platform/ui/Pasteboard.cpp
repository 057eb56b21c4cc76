#include "platform/ui/Pasteboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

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
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    ++changeCount_;
}

int Pasteboard::clearContents()
{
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

} // namespace platform
