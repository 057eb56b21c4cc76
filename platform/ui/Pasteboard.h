#pragma once

// The system clipboard: plain text, HTML, file URLs and images, on QClipboard.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

class QMimeData;

namespace platform {

/// Type names of pasteboard contents (MIME types underneath).
namespace PasteboardType {
inline const QString string = QStringLiteral("text/plain");
inline const QString html = QStringLiteral("text/html");
inline const QString fileURL = QStringLiteral("text/uri-list");
inline const QString png = QStringLiteral("image/png");
inline const QString tiff = QStringLiteral("image/tiff");
} // namespace PasteboardType

/// True when a file with this path extension (any case, no dot) holds an image: the formats Qt's
/// image plugins read plus the common camera and web formats.
bool isImageFileExtension(QStringView extension);
/// The image in `data` (PNG, JPEG, GIF or whatever Qt's image plugins read); none when no
/// plugin decodes it.
std::optional<QImage> decodeImage(const QByteArray& data);
/// `image` written as PNG; none for a null image or a failed write.
std::optional<QByteArray> pngData(const QImage& image);

class Pasteboard {
public:
    /// The general (system) clipboard.
    static Pasteboard& general();

    /// Empties the pasteboard; returns the new change count.
    int clearContents();
    /// Raised by every write; lets a reader tell whether the contents changed.
    int changeCount() const { return changeCount_; }

    /// The types on the pasteboard, in the order the owner offered them.
    QStringList types() const;
    bool hasType(const QString& type) const;

    /// The text of a type (plain text or HTML); none when absent.
    std::optional<QString> stringForType(const QString& type) const;
    /// The raw bytes of a type; none when absent.
    std::optional<QByteArray> dataForType(const QString& type) const;

    /// Each write adds to what is there (call `clearContents` first to replace it).
    bool setString(const QString& string, const QString& type = PasteboardType::string);
    bool setData(const QByteArray& data, const QString& type);
    /// Writes file URLs (and their paths as plain text when no text is there yet).
    bool writeFileURLs(const std::vector<QUrl>& urls);
    bool writeImage(const QImage& image);

    /// The URLs on the pasteboard, in order; with `fileURLsOnly`, only local files. Empty when
    /// there are none.
    std::vector<QUrl> readURLs(bool fileURLsOnly = false) const;
    /// The first image on the pasteboard (from image data of any type); none without one.
    std::optional<QImage> readImage() const;

private:
    Pasteboard() = default;
    const QMimeData* current() const;
    void write(QMimeData* data);
    QMimeData* copyOfCurrent() const;
    int changeCount_ = 0;
};

} // namespace platform
