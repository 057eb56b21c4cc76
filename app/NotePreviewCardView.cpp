/*
 * Draws a note as a rounded tile, sizes that tile from its wrapped preview, and builds the note's
 * context menu. The constructor and configure() both store the values and hand over to
 * updateLook(), which pushes them into the label, the tooltip and the painting closure, then lays
 * the card out again. Height and label placement use the same padding arithmetic, so the text is
 * measured at the width it is shown at. The menu is built from the stored values when it is asked
 * for.
 */
#include "app/NotePreviewCardView.h"

#include "app/WidgetDrawing.h"
#include "platform/foundation/StringRules.h"
#include "platform/ui/Label.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace velun {

namespace {
constexpr double cardPadding = 8;
constexpr double cardMinimumHeight = 46;
constexpr double cardCornerRadius = 8;
constexpr int previewLines = 3;
} // namespace

// Scans once, remembering where the current word began; -1 means the scan stands between words. "#
// Hi\n\n  there" becomes "# Hi there": Markdown markers count as words and stay.
QString NotePreviewCardView::previewText(const QString& text)
{
    QString preview;
    qsizetype wordStart = -1;
    auto endWord = [&](qsizetype end) {
        // Runs of white space call this once per character; only the first call after a word has
        // something to add.
        if (wordStart < 0)
            return;
        if (!preview.isEmpty())
            preview += QLatin1Char(' ');
        preview += QStringView(text).mid(wordStart, end - wordStart);
        wordStart = -1;
    };
    for (qsizetype i = 0; i < text.size();) {
        // Stepping by whole code points keeps a surrogate pair from being tested as two halves.
        const qsizetype length = platform::codePointLength(text, i);
        if (platform::isWhitespaceOrNewline(platform::codePointAt(text, i)))
            endWord(i);
        else if (wordStart < 0)
            wordStart = i;
        i += length;
    }
    // Text that doesn't end in white space still has its last word open here.
    endWord(text.size());
    // Text of nothing but white space also ends up here with an empty preview.
    return preview.isEmpty() ? QStringLiteral("Empty note") : preview;
}

NotePreviewCardView::NotePreviewCardView(const Note& note, const std::vector<NoteProject>& projects, bool isSelected,
                                         const WidgetPalette& palette, QWidget* parent)
    : platform::Button(parent), note_(note), projects_(projects), isSelected_(isSelected), palette_(palette)
{
    setHitShape(platform::HitShape::roundedRectangle, cardCornerRadius);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    label_ = new platform::Label(QString(), this);
    label_->setMaximumNumberOfLines(previewLines);
    // Built on each request, so the menu shows the note and projects of that moment.
    menuProvider = [this] { return contextMenu(); };
    updateLook();
}

void NotePreviewCardView::configure(const Note& note, const std::vector<NoteProject>& projects, bool isSelected,
                                    const WidgetPalette& palette)
{
    // Must be worked out before the members are overwritten. The projects are left out of the
    // comparison because only the menu uses them, and it reads them when built.
    const bool changed = !(note == note_) || isSelected != isSelected_ || !(palette == palette_);
    note_ = note;
    projects_ = projects;
    isSelected_ = isSelected;
    palette_ = palette;
    if (changed)
        updateLook();
}

void NotePreviewCardView::updateLook()
{
    const QString preview = previewText();
    // The tooltip holds the whole preview, not only the lines the card has room for.
    setToolTip(preview);
    label_->setText(preview);
    label_->setFont(drawing::systemFont(12.5, isSelected_ ? platform::FontWeight::semibold : platform::FontWeight::regular));
    label_->setTextColor(drawing::color(isSelected_ ? palette_.primary : palette_.secondary));
    const QColor fill = drawing::color(isSelected_ ? palette_.pillSelectedFill : palette_.pillFill);
    // The closure holds its own copy of the fill and reads no members, so a new selection or
    // palette shows only after another setLook().
    setLook([fill](QPainter& painter, const QRectF& bounds, const platform::ButtonState&) {
        QPainterPath path;
        path.addRoundedRect(bounds, cardCornerRadius, cardCornerRadius);
        painter.fillPath(path, fill);
    });
    // New text or a heavier font can change the wrapped height, so the parent layout has to ask
    // again.
    updateGeometry();
    // Qt sends no resize event when the size stays the same, yet the label's height may differ.
    // The handler ignores its argument, so null will do.
    resizeEvent(nullptr);
}

// At width 200 the text gets 184. A label 20 high would need 36 and is raised to the minimum of
// 46; one 48 high gives 64. The lower bound of 1 keeps the text width positive on cards of 16 or
// less.
int NotePreviewCardView::heightForWidth(int width) const
{
    const int textWidth = std::max(1, int(width - 2 * cardPadding));
    return std::max(int(cardMinimumHeight), label_->heightForWidth(textWidth) + int(2 * cardPadding));
}

QSize NotePreviewCardView::sizeHint() const
{
    const int width = std::max(this->width(), 100);
    return QSize(width, heightForWidth(width));
}

void NotePreviewCardView::resizeEvent(QResizeEvent*)
{
    const int textWidth = std::max(1, int(width() - 2 * cardPadding));
    label_->setGeometry(int(cardPadding), int(cardPadding), textWidth, label_->heightForWidth(textWidth));
}

std::shared_ptr<platform::Menu> NotePreviewCardView::contextMenu()
{
    auto menu = std::make_shared<platform::Menu>();
    menu->autoenablesItems = false;
    QPointer<NotePreviewCardView> self(this);

    auto duplicate = menu->addItem(QStringLiteral("Duplicate"), QString());
    duplicate->image = drawing::menuSymbol(QStringLiteral("doc.on.doc"));
    duplicate->onChoose = [self](platform::MenuItem&) {
        if (self && self->duplicateAction)
            self->duplicateAction();
    };

    auto copyText = menu->addItem(QStringLiteral("Copy Text"), QString());
    copyText->image = drawing::menuSymbol(QStringLiteral("doc.on.clipboard"));
    copyText->isEnabled = !note_.text.isEmpty();
    // A copy, so this item works without the card and gives the text as it was when the menu was
    // built.
    const QString text = note_.text;
    copyText->onChoose = [text](platform::MenuItem&) {
        // The stored text, line breaks and markers included; not the preview.
        platform::Pasteboard& pasteboard = platform::Pasteboard::general();
        pasteboard.clearContents();
        pasteboard.setString(text, platform::PasteboardType::string);
    };

    auto move = menu->addItem(QStringLiteral("Move to Project"), QString());
    move->image = drawing::menuSymbol(QStringLiteral("folder"));
    // With a single project there is nowhere to move the note.
    move->isEnabled = projects_.size() >= 2;
    auto submenu = std::make_shared<platform::Menu>(QStringLiteral("Move to Project"));
    submenu->autoenablesItems = false;
    for (const NoteProject& project : projects_) {
        // A note without a project matches no entry, so each one stays enabled.
        const bool isOwn = note_.projectID && *note_.projectID == project.id;
        auto entry = submenu->addItem(project.name, QString());
        entry->image = drawing::menuSymbol(isOwn ? QStringLiteral("checkmark") : QStringLiteral("folder"));
        entry->isEnabled = !isOwn;
        // The project is copied because configure() may replace the list while the menu is open;
        // the weak pointer covers a card deleted meanwhile.
        entry->onChoose = [self, project](platform::MenuItem&) {
            if (self && self->moveAction)
                self->moveAction(project);
        };
    }
    move->setSubmenu(submenu);
    menu->addItem(platform::MenuItem::separatorItem());

    auto remove = menu->addItem(QStringLiteral("Delete"), QString());
    remove->image = drawing::menuSymbol(QStringLiteral("trash"));
    remove->onChoose = [self](platform::MenuItem&) {
        if (self && self->deleteAction)
            self->deleteAction();
    };
    return menu;
}

} // namespace velun
