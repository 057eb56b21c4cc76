/*
 * Shows the store's projects and notes as pills, cards and a notes pane, and turns presses on them
 * into store calls. Store signals come back into reloadPills and reloadCards, which match the
 * child views to the current ids through reconcile. The setters for view state ignore an unchanged
 * value, then bring the popovers, sidebar or header in line with the new one. The header's
 * visibility is derived from hover, focus mode, the add menu and renaming together, so a change in
 * one of them ends in updateChrome. The build steps must run before the first reload, which fills
 * the layouts they create.
 */
#include "app/DesktopWidgetView.h"

#include "app/AddMenuView.h"
#include "app/NotePreviewCardView.h"
#include "app/NoteStore.h"
#include "app/NotesView.h"
#include "app/ProjectPillView.h"
#include "app/WidgetDrawing.h"
#include "app/WidgetPreferences.h"
#include "app/WidgetUIState.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Popover.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace velun {

namespace {

constexpr double sidebarWidth = 132;
constexpr int chromeDurationMs = 150;
constexpr int sidebarDurationMs = 180;

// A hairline in the separator colour at the divider's opacity.
class Divider : public QWidget {
public:
    Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent)
    {
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
        // Mouse events on the line go to the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // setAlphaF replaces whatever alpha the separator colour carries, so the line is drawn at
        // 0.5 * 0.35 = 0.175.
        QColor color = platform::Color::separator().toQColor();
        // The separator colour as a divider draws it, at the divider's opacity of 0.35.
        color.setAlphaF(0.5 * 0.35);
        painter.fillRect(rect(), color);
    }
};

// A scroll area that shows no scroll bars and draws no background of its own.
QScrollArea* makeScrollArea(Qt::Orientation orientation, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content grows with the area, which gives the trailing stretch in the pill row and card
    // column the spare room and keeps the items packed at the start.
    area->setWidgetResizable(true);
    // The panel's fill shows through: neither the area nor its content paints a background.
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    area->setWidget(content);
    // Set after `setWidget`, which turns the content's fill on.
    content->setAutoFillBackground(false);
    if (orientation == Qt::Horizontal)
        area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return area;
}

platform::Font addButtonFont() { return drawing::systemFont(12, platform::FontWeight::semibold); }

} // namespace

// The store, state and preferences are held by reference and must outlive the view. shownTheme_ is
// computed by effectiveTheme, which reads options_ and preferences_, so those two members have to
// stay declared before it.
DesktopWidgetView::DesktopWidgetView(NoteStore& store, WidgetUIState& uiState, WidgetPreferences& preferences,
                                     Options options, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , uiState_(uiState)
    , preferences_(preferences)
    , options_(std::move(options))
    , lastFocusMode_(uiState.isFocusMode())
    , shownTheme_(effectiveTheme())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // Outside focus mode the view refuses focus, so a click on the panel does not move the
    // keyboard to it. focusModeChanged switches the policy later.
    setFocusPolicy(lastFocusMode_ ? Qt::StrongFocus : Qt::NoFocus);
    setMinimumSize(260, 240);

    auto* rootLayout = new QVBoxLayout(this);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    // A widget can hold only one graphics effect, so the content sits in two nested widgets and
    // applyContentShadow gives each of them one shadow.
    shadowOuter_ = new QWidget(this);
    rootLayout->addWidget(shadowOuter_);
    auto* outerLayout = new QVBoxLayout(shadowOuter_);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    column_ = new QWidget(shadowOuter_);
    outerLayout->addWidget(column_);
    auto* columnLayout = new QVBoxLayout(column_);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);

    buildHeader();
    buildBody();

    // Cards are reloaded along with the pills because they are handed the project list, and the
    // selected project decides which notes are listed. A change of notes or of the selected note
    // needs only the cards.
    connect(&store_, &NoteStore::projectsChanged, this, [this] {
        reloadPills();
        reloadCards();
    });
    connect(&store_, &NoteStore::selectedProjectIDChanged, this, [this] {
        reloadPills();
        reloadCards();
    });
    connect(&store_, &NoteStore::notesChanged, this, [this] { reloadCards(); });
    connect(&store_, &NoteStore::selectedNoteIDChanged, this, [this] { reloadCards(); });
    connect(&preferences_, &WidgetPreferences::themeChanged, this, [this] { applyTheme(); });
    connect(&uiState_, &WidgetUIState::isFocusModeChanged, this, [this](bool on) { focusModeChanged(on); });

    // The connections report only later changes, so the present state is filled in by hand once.
    reloadPills();
    reloadCards();
    applyContentShadow();
    updateChrome();
}

DesktopWidgetView::~DesktopWidgetView()
{
    // The popovers go with the view; their closing now is no dismissal by the user.
    if (addPopover_)
        addPopover_->onDismiss = nullptr;
    // Qt would drop these connections only in the QObject destructor, after the maps and vectors
    // of this class are gone. Cutting them here keeps a late store signal from reaching the reload
    // methods.
    disconnect(&store_, nullptr, this, nullptr);
}

// ---- Building -------------------------------------------------------------------------------

void DesktopWidgetView::buildHeader()
{
    header_ = new QWidget(column_);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);

    sidebarToggle_ = new platform::Button(header_);
    sidebarToggle_->setIdealSize(QSizeF(24, 24));
    sidebarToggle_->setHitShape(platform::HitShape::circle);
    // The look asks for the palette each time it paints, so a theme change needs only an update()
    // of the button and no new look.
    sidebarToggle_->setLook([this](QPainter& painter, const QRectF& bounds, const platform::ButtonState&) {
        const WidgetPalette p = palette();
        QPainterPath circle;
        circle.addEllipse(bounds);
        painter.fillPath(circle, drawing::color(p.addButtonFill));
        drawing::drawSymbol(painter, QStringLiteral("sidebar.leading"), bounds, 12, platform::FontWeight::semibold,
                            drawing::color(p.addButtonForeground));
    });
    sidebarToggle_->action = [this] { setSidebarVisible(!isSidebarVisible_); };
    sidebarToggle_->setToolTip(QStringLiteral("Hide sidebar"));
    row->addWidget(sidebarToggle_);

    pillScroll_ = makeScrollArea(Qt::Horizontal, header_);
    pillRow_ = new QHBoxLayout(pillScroll_->widget());
    pillRow_->setContentsMargins(0, 1, 0, 1);
    pillRow_->setSpacing(6);
    // This stretch must stay the last item: reconcile inserts the pills at indexes 0 to n - 1, in
    // front of it.
    pillRow_->addStretch(1);
    // The height comes from a sample pill, so it does not depend on which projects exist; the 2
    // covers the row's margins of 1 above and below.
    pillScroll_->setFixedHeight(int(ProjectPillView::idealSize(QStringLiteral("Ag"), true).height()) + 2);
    row->addWidget(pillScroll_, 1);

    addButton_ = new platform::Button(header_);
    const platform::Font font = addButtonFont();
    const platform::Font chevronFont = drawing::systemFont(10, platform::FontWeight::semibold);
    const QString title = QStringLiteral("Add");
    const double titleWidth = std::ceil(font.width(title));
    // The width is left padding 10, title, gap 5, chevron 10 and right padding 10; a title 24 wide
    // gives 59. The height adds 5 above and below the line. The look below lays out with the same
    // numbers, so change both together.
    addButton_->setIdealSize(QSizeF(10 + titleWidth + 5 + 10 + 10, std::ceil(font.lineHeight()) + 10));
    addButton_->setHitShape(platform::HitShape::capsule);
    addButton_->setToolTip(title);
    addButton_->setLook([this, font, title, titleWidth](QPainter& painter, const QRectF& bounds, const platform::ButtonState&) {
        const WidgetPalette p = palette();
        drawing::fillCapsule(painter, bounds, drawing::color(p.addButtonFill));
        const QColor ink = drawing::color(p.addButtonForeground);
        const QRectF content = bounds.adjusted(10, 5, -10, -5);
        drawing::drawTitle(painter, title, font, content, ink);
        drawing::drawSymbol(painter, QStringLiteral("chevron.down"),
                            QRectF(content.left() + titleWidth + 5, content.top(), 10, content.height()), 10,
                            platform::FontWeight::semibold, ink);
    });
    addButton_->action = [this] { setAddMenuPresented(!isAddMenuPresented_); };
    row->addWidget(addButton_);

    addPopover_ = new platform::Popover(addButton_);
    // A dismissal by the user has to reset the flag as well. With a stale true, the next press on
    // the button would only turn it to false and open nothing.
    addPopover_->onDismiss = [this] { setAddMenuPresented(false); };

    column_->layout()->addWidget(header_);
    headerDivider_ = new Divider(Qt::Horizontal, column_);
    column_->layout()->addWidget(headerDivider_);
}

void DesktopWidgetView::buildBody()
{
    auto* body = new QWidget(column_);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    sidebarScroll_ = makeScrollArea(Qt::Vertical, body);
    sidebarScroll_->setFixedWidth(int(sidebarWidth));
    cardColumn_ = new QVBoxLayout(sidebarScroll_->widget());
    cardColumn_->setContentsMargins(8, 8, 8, 8);
    cardColumn_->setSpacing(8);
    cardColumn_->addStretch(1);
    row->addWidget(sidebarScroll_);
    sidebarDivider_ = new Divider(Qt::Vertical, body);
    row->addWidget(sidebarDivider_);

    notesPane_ = new NotesView(store_, preferences_, palette(), [this] { exitFocus(); }, body);
    row->addWidget(notesPane_, 1);
    column_->layout()->addWidget(body);
    // The cast holds because the constructor gives column_ a QVBoxLayout. With the only stretch
    // factor in the column, the body takes the height that the header and its divider leave,
    // including what is freed while the header hides.
    static_cast<QVBoxLayout*>(column_->layout())->setStretchFactor(body, 1);
}

// ---- Pills and cards ------------------------------------------------------------------------

QWidget* DesktopWidgetView::sidebar() const
{
    return sidebarScroll_;
}

// Returns the pills in display order. at() relies on pillOrder_ and pillsByID_ naming the same
// ids, which holds once reconcile has finished. While it runs the two are out of step, so its make
// and configure steps must not call this.
std::vector<ProjectPillView*> DesktopWidgetView::pills() const
{
    std::vector<ProjectPillView*> result;
    for (const platform::UUID& id : pillOrder_)
        result.push_back(pillsByID_.at(id));
    return result;
}

std::vector<NotePreviewCardView*> DesktopWidgetView::cards() const
{
    std::vector<NotePreviewCardView*> result;
    for (const platform::UUID& id : cardOrder_)
        result.push_back(cardsByID_.at(id));
    return result;
}

// Pills and cards are kept per id and reused, so that an open popover or a pressed card survives
// a change of the store; those that go are deleted on a later turn, since one of them may be
// running the action that removed it.
template <typename Map, typename Make, typename Configure>
static void reconcile(Map& byID, std::vector<platform::UUID>& order, QBoxLayout* layout,
                      const std::vector<platform::UUID>& ids, Make make, Configure configure)
{
    // Views that are still wanted move from byID to kept, so what remains in byID is exactly what
    // has to go. With A, B, C present and C, A, D wanted, C and A are reused, D is made and B is
    // left over. The ids must be unique, since kept ignores a second view for the same id.
    Map kept;
    for (size_t i = 0; i < ids.size(); ++i) {
        auto found = byID.find(ids[i]);
        auto* view = found != byID.end() ? found->second : make(i);
        if (found != byID.end())
            byID.erase(found);
        configure(view, i);
        kept.emplace(ids[i], view);
    }
    for (auto& [id, view] : byID) {
        layout->removeWidget(view);
        // The view leaves the layout and the screen now, though its deletion waits for the event
        // loop.
        view->hide();
        view->deleteLater();
    }
    // Re-insert in order, before the trailing stretch.
    for (size_t i = 0; i < ids.size(); ++i) {
        QWidget* view = kept.at(ids[i]);
        // After step i the first i + 1 places are final, because each view is taken out from its
        // old place further along and put in at i. For a view just made, the removal finds nothing
        // and does no harm.
        layout->removeWidget(view);
        layout->insertWidget(int(i), view);
        view->show();
    }
    byID = std::move(kept);
    order = ids;
}

void DesktopWidgetView::reloadPills()
{
    const std::vector<NoteProject>& projects = store_.projects();
    std::vector<platform::UUID> ids;
    for (const NoteProject& project : projects)
        ids.push_back(project.id);
    const WidgetPalette p = palette();
    // A sole remaining project is not offered for deletion. Adding or removing one project can
    // change this for another pill, which is one reason why reused pills are configured again.
    const bool canDelete = projects.size() > 1;
    auto selected = [this](const NoteProject& project) {
        return store_.selectedProjectID() && *store_.selectedProjectID() == project.id;
    };
    reconcile(
        pillsByID_, pillOrder_, pillRow_, ids,
        [&](size_t i) {
            const NoteProject& project = projects[i];
            // The pills share the view's single renamingProjectID_ through this binding, so at
            // most one project is being renamed. Writes go through the setter, which brings the
            // other pills and the header in line.
            ProjectPillView::RenamingBinding binding([this] { return renamingProjectID_; },
                                                     [this](const std::optional<platform::UUID>& id) { setRenamingProjectID(id); });
            auto* pill = new ProjectPillView(project, selected(project), p, canDelete, binding, pillScroll_->widget());
            // The actions run long after this call, when the reference into the project list may
            // no longer be valid, so they capture a copy of the id.
            const platform::UUID id = project.id;
            pill->action = [this, id] { store_.selectProject(id); };
            pill->newNoteAction = [this, id] {
                // createNote takes no project, so this one is selected first.
                store_.selectProject(id);
                store_.createNote();
                setSidebarVisible(true);
            };
            pill->renameAction = [this, id](const QString& name) { store_.renameProject(id, name); };
            pill->deleteAction = [this, id] {
                // Renaming ends before the project goes. Otherwise the id of a deleted project
                // would stay set, and isChromeVisible would keep the header open for it.
                if (renamingProjectID_ == id)
                    setRenamingProjectID(std::nullopt);
                store_.deleteProject(id);
            };
            return pill;
        },
        [&](ProjectPillView* pill, size_t i) { pill->configure(projects[i], selected(projects[i]), p, canDelete); });
}

void DesktopWidgetView::reloadCards()
{
    const std::vector<Note> notes = store_.notes(store_.selectedProjectID());
    const std::vector<NoteProject>& projects = store_.projects();
    std::vector<platform::UUID> ids;
    for (const Note& note : notes)
        ids.push_back(note.id);
    const WidgetPalette p = palette();
    auto selected = [this](const Note& note) { return store_.selectedNoteID() && *store_.selectedNoteID() == note.id; };
    // 132 less the card column's margins of 8 on each side leaves 116.
    const int cardWidth = int(sidebarWidth - 16);
    reconcile(
        cardsByID_, cardOrder_, cardColumn_, ids,
        [&](size_t i) {
            auto* card = new NotePreviewCardView(notes[i], projects, selected(notes[i]), p, sidebarScroll_->widget());
            card->setFixedWidth(cardWidth);
            const platform::UUID id = notes[i].id;
            card->action = [this, id] {
                // The note is looked up at the press, so the store's present version is selected;
                // if it is gone, nothing happens.
                if (const std::optional<Note> note = store_.note(id))
                    store_.selectNote(*note);
            };
            card->duplicateAction = [this, id] { store_.duplicateNote(id); };
            card->moveAction = [this, id](const NoteProject& project) { store_.moveNote(id, project.id); };
            card->deleteAction = [this, id] { store_.deleteNote(id); };
            return card;
        },
        [&](NotePreviewCardView* card, size_t i) { card->configure(notes[i], projects, selected(notes[i]), p); });
}

// ---- State ----------------------------------------------------------------------------------

void DesktopWidgetView::setSidebarVisible(bool visible)
{
    if (visible == isSidebarVisible_)
        return;
    isSidebarVisible_ = visible;
    updateSidebar();
}

void DesktopWidgetView::setAddMenuPresented(bool presented)
{
    if (presented == isAddMenuPresented_)
        return;
    // The flag changes before the popover is synced, so a call that comes back here with the same
    // value, such as one from onDismiss, ends at the check above.
    isAddMenuPresented_ = presented;
    syncAddPopover();
    updateChrome();
}

void DesktopWidgetView::setRenamingProjectID(const std::optional<platform::UUID>& id)
{
    if (id == renamingProjectID_)
        return;
    renamingProjectID_ = id;
    syncRenamePopovers();
    updateChrome();
}

void DesktopWidgetView::setHovering(bool hovering)
{
    if (hovering == isHovering_)
        return;
    isHovering_ = hovering;
    updateChrome();
}

WidgetTheme DesktopWidgetView::effectiveTheme() const
{
    return options_.themeOverride.value_or(preferences_.theme());
}

bool DesktopWidgetView::isChromeVisible() const
{
    // An open add menu or a rename in progress keeps the header up after the pointer has left the
    // view; without this the controls the popovers belong to would vanish under them.
    return options_.isChromeAlwaysVisible || uiState_.isFocusMode() || isHovering_ || isAddMenuPresented_
        || renamingProjectID_.has_value();
}

std::optional<DesktopWidgetView::Border> DesktopWidgetView::border() const
{
    // The focus border wins over the theme's own. In focus mode the glass theme gets the accent
    // line of width 2, or its usual white line of width 1 when showsFocusBorder is off.
    if (uiState_.isFocusMode() && options_.showsFocusBorder) {
        QColor accent = platform::Color::controlAccent().toQColor();
        accent.setAlphaF(0.8);
        return Border{accent, 2};
    }
    if (effectiveTheme() == WidgetTheme::glass)
        return Border{QColor::fromRgbF(1, 1, 1, 0.18), 1};
    return std::nullopt;
}

AddMenuView* DesktopWidgetView::addMenu() const
{
    // The cast holds as long as syncAddPopover, which puts in nothing but an AddMenuView, is what
    // fills the popover.
    return addPopover_ && addPopover_->isShown() ? static_cast<AddMenuView*>(addPopover_->contentWidget()) : nullptr;
}

void DesktopWidgetView::syncAddPopover()
{
    if (!isAddMenuPresented_) {
        addPopover_->closeByCode();
        return;
    }
    if (addPopover_->isShown())
        return;
    // A fresh menu each time it opens: it starts with its two rows.
    addPopover_->setContentWidget(new AddMenuView(
        [this] {
            // Both actions open the sidebar, then close the menu through the setter, so that the
            // flag is reset and the header may hide again.
            store_.createNote();
            setSidebarVisible(true);
            setAddMenuPresented(false);
        },
        [this](const QString& name) {
            store_.createProject(name);
            setSidebarVisible(true);
            setAddMenuPresented(false);
        }));
    addPopover_->showRelativeTo(addButton_->rect(), addButton_, platform::RectEdge::bottom);
}

void DesktopWidgetView::syncRenamePopovers()
{
    // A change of id concerns the pill that was being renamed as well as the one that is now, so
    // all are told.
    for (ProjectPillView* pill : pills())
        pill->syncRenamePopover();
}

// ---- Chrome, sidebar and theme --------------------------------------------------------------

void DesktopWidgetView::animate(QWidget* target, bool show, bool horizontal, QPointer<QVariantAnimation>& animation,
                                int full)
{
    const int duration = horizontal ? sidebarDurationMs : chromeDurationMs;
    // The run starts from the present size, so a reversal halfway does not jump: a header caught
    // at 20 high while hiding grows again from 20. A hidden target counts as 0, because its width
    // and height still hold the old values.
    const int current = horizontal ? (target->isVisible() ? target->width() : 0) : (target->isVisible() ? target->height() : 0);
    // Stopping a run before its end emits no finished signal, so an interrupted hide cannot hide
    // the target after a new show has begun.
    if (animation)
        animation->stop();
    auto setExtent = [target, horizontal](int extent) {
        if (horizontal)
            target->setMaximumWidth(extent);
        else
            target->setMaximumHeight(extent);
    };
    if (!isVisible()) {
        // Nothing to animate on a view that is not shown.
        setExtent(show ? QWIDGETSIZE_MAX : 0);
        target->setVisible(show);
        return;
    }
    target->setVisible(true);
    animation = new QVariantAnimation(this);
    animation->setDuration(duration);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(current);
    animation->setEndValue(show ? full : 0);
    connect(animation, &QVariantAnimation::valueChanged, target, [setExtent](const QVariant& v) { setExtent(v.toInt()); });
    // Once shown, the target loses its limit, so that content which later needs more than `full`
    // is not cut off. When hiding, the target stays visible until this point, or there would be
    // nothing to see shrinking.
    connect(animation, &QVariantAnimation::finished, target, [target, show, setExtent] {
        setExtent(show ? QWIDGETSIZE_MAX : 0);
        target->setVisible(show);
    });
    // The animation deletes itself after it stops, and the caller's QPointer then turns null,
    // which is why the check above is enough.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void DesktopWidgetView::updateChrome()
{
    const bool visible = isChromeVisible();
    // The property records the last state asked for. isVisible() would not do, since a header that
    // is still shrinking counts as visible. The isValid test matters on the first call: a missing
    // property also reads as false, so a header that should start hidden would be taken as done
    // and stay on screen.
    if (header_->property("shown").isValid() && header_->property("shown").toBool() == visible)
        return;
    header_->setProperty("shown", visible);
    // The size hint is used because the header's actual height may be 0 or partway through an
    // animation.
    const int full = header_->sizeHint().height();
    animate(header_, visible, false, chromeAnimation_, full);
    headerDivider_->setVisible(visible);
}

void DesktopWidgetView::updateSidebar()
{
    sidebarToggle_->setToolTip(isSidebarVisible_ ? QStringLiteral("Hide sidebar") : QStringLiteral("Show sidebar"));
    animate(sidebarScroll_, isSidebarVisible_, true, sidebarAnimation_, int(sidebarWidth));
    sidebarDivider_->setVisible(isSidebarVisible_);
}

void DesktopWidgetView::applyTheme()
{
    const WidgetTheme theme = effectiveTheme();
    // With a themeOverride the effective theme stays the same whatever the preferences say, so
    // their change ends here.
    if (theme == shownTheme_)
        return;
    shownTheme_ = theme;
    reloadPills();
    reloadCards();
    // The pills, cards and pane are handed a palette and need the new one passed in; the two
    // buttons below read it as they paint and need only a repaint.
    notesPane_->setWidgetPalette(palette());
    applyContentShadow();
    sidebarToggle_->update();
    addButton_->update();
    QWidget::update();
}

void DesktopWidgetView::applyContentShadow()
{
    // setGraphicsEffect takes ownership and deletes the effect it replaces, so this can run on
    // every theme change without old effects piling up.
    const std::optional<platform::Color> shadow = palette().textShadow;
    if (!shadow) {
        column_->setGraphicsEffect(nullptr);
        shadowOuter_->setGraphicsEffect(nullptr);
        return;
    }
    // Two shadows of the text-shadow colour: a tight one, then a softer one a point lower.
    auto* tight = new QGraphicsDropShadowEffect;
    tight->setColor(shadow->toQColor());
    tight->setBlurRadius(1 * 2);
    tight->setOffset(0, 0);
    column_->setGraphicsEffect(tight);
    // This effect sits on the parent, so it works on the column together with its tight shadow.
    auto* soft = new QGraphicsDropShadowEffect;
    soft->setColor(shadow->toQColor());
    soft->setBlurRadius(3 * 2);
    soft->setOffset(0, 1);
    shadowOuter_->setGraphicsEffect(soft);
}

// ---- Focus mode and keys --------------------------------------------------------------------

void DesktopWidgetView::focusModeChanged(bool isFocusMode)
{
    // The state notifies on every assignment; only a change counts.
    if (isFocusMode == lastFocusMode_)
        return;
    lastFocusMode_ = isFocusMode;
    if (isFocusMode) {
        setFocusPolicy(Qt::StrongFocus);
        // Focus is taken on a later turn of the main queue. Focus mode may have been switched off
        // again by then, so the state is checked once more.
        platform::MainQueue::async(QPointer<DesktopWidgetView>(this), [](DesktopWidgetView& view) {
            if (view.uiState_.isFocusMode())
                view.setFocus(Qt::OtherFocusReason);
        });
    } else {
        // Changing the policy does not take focus from a widget that already has it, so it is
        // cleared explicitly.
        if (hasFocus())
            clearFocus();
        setFocusPolicy(Qt::NoFocus);
    }
    updateChrome();
    QWidget::update();
}

void DesktopWidgetView::exitFocus()
{
    if (options_.onExitFocus) {
        // A local copy keeps the running function alive even if the call deletes this view and
        // options_ with it. For the same reason nothing after the call may touch a member, here or
        // in the key handlers that lead here.
        const std::function<void()> exit = options_.onExitFocus;
        exit();
    }
}

bool DesktopWidgetView::handleKeyDown(const platform::Event& event)
{
    // Repeats are left out, so holding Escape down asks to leave only once.
    if (event.type != platform::EventType::keyDown || event.isARepeat)
        return false;
    if (uiState_.isFocusMode() && event.virtualKeyCode == platform::VirtualKey::escape) {
        exitFocus();
        return true;
    }
    return false;
}

void DesktopWidgetView::cancelOperation()
{
    if (uiState_.isFocusMode())
        exitFocus();
}

void DesktopWidgetView::keyPressEvent(QKeyEvent* event)
{
    // An unhandled key goes to the base class, which ignores it, so that Qt offers it to the
    // parent widget.
    if (handleKeyDown(platform::Event::fromQt(*event, this)))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void DesktopWidgetView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void DesktopWidgetView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

// ---- Drawing --------------------------------------------------------------------------------

void DesktopWidgetView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath panel;
    panel.addRoundedRect(bounds, cornerRadius, cornerRadius);

    // A translucent fill stands in for the platform's blur materials.
    QColor fill;
    switch (effectiveTheme().value()) {
    case WidgetTheme::glass:
        fill = platform::Color::windowBackground().toQColor();
        fill.setAlphaF(0.72);
        break;
    case WidgetTheme::semi:
        // A factor of 104 divides the colour's brightness by 1.04, about 4 percent darker than the
        // window background. darker comes before setAlphaF, which then sets the final opacity.
        fill = platform::Color::windowBackground().toQColor().darker(104);
        fill.setAlphaF(0.9);
        break;
    case WidgetTheme::blend:
        fill = QColor::fromRgbF(0, 0, 0, 0.001);
        break;
    }
    painter.fillPath(panel, fill);

    if (const std::optional<Border> b = border()) {
        // The pen is centred on the panel's outline, which runs along the widget's edge. The outer
        // half is cut off, so a width of 2 shows about 1 along the straight sides.
        QPen pen(b->color, b->width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(panel);
    }
}

} // namespace velun
