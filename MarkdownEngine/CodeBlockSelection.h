#pragma once

#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace md {

/// One rendered fenced code block as reported to the host.
struct CodeBlockSelection {
    /// The block's index in the document's token list.
    qsizetype id = 0;
    /// In the coordinates of the scroll view's visible area: the text column's width, from the
    /// top of the opening fence line to the bottom of the closing one.
    QRectF rect;
    /// The opening fence's text after the backticks, trimmed; absent when that is empty.
    std::optional<QString> language;
    /// The text between the fence lines.
    QString code;
};

} // namespace md
