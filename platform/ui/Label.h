#pragma once

// A label: text in one font and colour, wrapped at word boundaries onto at most a given number of
// lines (the last one shortened with an ellipsis when the text goes on), drawn from the top-leading
// corner. Its height follows its width.

#include "platform/graphics/Font.h"

#include <QColor>
#include <QWidget>

namespace platform {

class Label : public QWidget {
public:
    explicit Label(const QString& text = {}, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    QColor textColor() const { return color_; }
    void setTextColor(const QColor& color);
    /// 0 for no limit.
    int maximumNumberOfLines() const { return maxLines_; }
    void setMaximumNumberOfLines(int lines);
    /// The lines the text takes at `width` (at most the maximum), as drawn.
    QStringList lines(double width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ != 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void invalidateLines();

    QString text_;
    Font font_;
    // Layouts ask for the height at one width many times; the lines of the last width are kept.
    mutable double cachedWidth_ = -1;
    mutable QStringList cachedLines_;
    QColor color_ = Qt::black;
    int maxLines_ = 1;
};

} // namespace platform
