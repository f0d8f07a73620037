/*
 * Shows the host's document in one of three 2D views on a canvas or in a 3D view, stacked so only
 * one shows, with a toolbar above and a status line below. On amT3DModified it builds its own
 * geometry from the host's tree and hands pointers into it to both views, so each replacement or
 * drop of that geometry first clears them. Picks from either view go through onPick_Canvas_Map,
 * which writes the tree's Selected and sends amT3DSelected; onT3DSelected follows the tree back.
 * Before trusting the geometry, documentValid checks that the tree still has the root it was built
 * from. The last view chosen is kept in the plugin's settings.
 */
#include "mapview_window.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QSettings>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "elided_label.h"
#include "document_path.h"
#include "map_canvas.h"
#include "map_view3d.h"
#include "scene_view.h"
#include "map_painter.h"
#include "plugin_channel.h"
#include "plugin_window.h"

namespace {

// What the window remembers between sessions: the view last chosen.
QSettings MapViewSettings() { return corvane::pluginSettings(corvane::plugin::shortName()); }
// The value under this key is either k3DView or a 2D view's name from geometry::viewName.
const QString kViewKey = QStringLiteral("view");
const QString k3DView = QStringLiteral("3d");

// Fixed decimals with English grouping, so 1234.4 at 0 decimals reads "1,234", whatever the user's
// locale.
QString Number(double value, int decimals = 0) { return QLocale(QLocale::English).toString(value, 'f', decimals); }

// Falls through to an empty name for a value outside the listed kinds.
const char *KindName(geometry::BrushKind kind) {
    switch (kind) {
    case geometry::BrushKind::Builder: return "builder brush";
    case geometry::BrushKind::Add: return "additive";
    case geometry::BrushKind::Subtract: return "subtractive";
    case geometry::BrushKind::SemiSolid: return "semi-solid";
    case geometry::BrushKind::NonSolid: return "non-solid";
    case geometry::BrushKind::Mover: return "mover";
    }
    return "";
}

// NoFocus keeps a click on a button from taking keyboard focus away from the view, where the 3D
// view's fly keys are read.
QToolButton *ToolButton(const char *name, const QString &text, const QString &tip) {
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QToolButton *ViewButton(const char *name, const QString &text, const QString &tip) {
    QToolButton *button = ToolButton(name, text, tip);
    button->setCheckable(true);
    return button;
}

} // namespace

// The callback handed to the base sends amRelease to the host.
TForm_MapView::TForm_MapView(QWidget *parent)
    : corvane::PluginSubWindow(parent, "Form_MapView", "Map View", [] { corvane::plugin::send(amRelease); }) {
    createControls();
}

// Geometry is destroyed right after this body and the canvas, a child widget, only later, so the
// canvas drops its pointer into the geometry first.
TForm_MapView::~TForm_MapView() { Canvas_Map->SetMap(nullptr, false); }

void TForm_MapView::createControls() {
    ToolButton_Top = ViewButton("ToolButton_Top", "Top", "From above: X right, Y down (1 or T)");
    ToolButton_Front = ViewButton("ToolButton_Front", "Front", "From the front: X right, Z up (2 or F)");
    ToolButton_Side = ViewButton("ToolButton_Side", "Side", "From the side: Y right, Z up (3 or S)");
    ToolButton_3D = ViewButton("ToolButton_3D", "3D",
                               "Textured, in perspective: W/A/S/D fly, Q/E or Space/C up and down, right-drag "
                               "looks, the wheel sets the speed, Home shows all, F frames the selection");
    ToolButton_Fit = ToolButton("ToolButton_Fit", "Fit",
                                "Show the level (Home): a few far items, such as brushes parked at the world's "
                                "corners, may stay outside");
    ToolButton_FitAll = ToolButton("ToolButton_FitAll", "All", "Show everything, far items too (End)");
    ToolButton_ExportGltf = ToolButton("ToolButton_ExportGltf", "glTF...",
                                       "Export the map as a textured glTF scene (the host's File > Export > glTF...)");
    // The group includes 3D, so checking any one button unchecks the others; checkViewButton and
    // show3D rely on this.
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    for (QToolButton *b : {ToolButton_Top, ToolButton_Front, ToolButton_Side, ToolButton_3D}) group->addButton(b);
    connect(ToolButton_Top, &QToolButton::clicked, this, &TForm_MapView::onClick_ToolButton_Top);
    connect(ToolButton_Front, &QToolButton::clicked, this, &TForm_MapView::onClick_ToolButton_Front);
    connect(ToolButton_Side, &QToolButton::clicked, this, &TForm_MapView::onClick_ToolButton_Side);
    connect(ToolButton_3D, &QToolButton::clicked, this, &TForm_MapView::onClick_ToolButton_3D);
    connect(ToolButton_Fit, &QToolButton::clicked, this, &TForm_MapView::onClick_ToolButton_Fit);
    connect(ToolButton_FitAll, &QToolButton::clicked, this, &TForm_MapView::onClick_ToolButton_FitAll);
    connect(ToolButton_ExportGltf, &QToolButton::clicked, this, &TForm_MapView::onClick_ToolButton_ExportGltf);

    Canvas_Map = new TMapCanvas;
    connect(Canvas_Map, &TMapCanvas::picked, this, &TForm_MapView::onPick_Canvas_Map);
    connect(Canvas_Map, &TMapCanvas::cursorMoved, this, &TForm_MapView::onMoveCursor_Canvas_Map);
    connect(Canvas_Map, &TMapCanvas::viewportChanged, this, &TForm_MapView::onChangeViewport_Canvas_Map);
    connect(Canvas_Map, &TMapCanvas::viewRequested, this, &TForm_MapView::onRequestView_Canvas_Map);
    View_3D = new TMapView3D;
    // A pick in 3D runs the same handler as a pick on the canvas, so both views and the host stay
    // in step.
    connect(View_3D, &TMapView3D::picked, this, &TForm_MapView::onPick_Canvas_Map);
    // The 3D view emits key minus Qt::Key_1, so 0, 1 or 2, cast straight to geometry::View.
    connect(View_3D, &TMapView3D::twoDViewRequested, this, [this](int view) { showView(geometry::View(view)); });
    Stack_Views = new QStackedWidget;
    Stack_Views->addWidget(Canvas_Map);
    Stack_Views->addWidget(View_3D);

    auto status = [](const char *name) {
        auto *label = new QLabel;
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    Label_Cursor = status("Label_Cursor");
    // Minimum widths fit the widest expected text plus 8 px, so the labels beside them don't shift
    // as the numbers change.
    Label_Cursor->setMinimumWidth(Label_Cursor->fontMetrics().horizontalAdvance("X -000,000  Y -000,000") + 8);
    Label_Grid = status("Label_Grid");
    Label_Grid->setMinimumWidth(Label_Grid->fontMetrics().horizontalAdvance("Grid 1,048,576  ·  1 px = 1,024 units") + 8);
    Label_Extent = new TElidedLabel;
    Label_Extent->setObjectName("Label_Extent");
    Label_Picked = new TElidedLabel;
    Label_Picked->setObjectName("Label_Picked");

    auto *tools = new QHBoxLayout;
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(2);
    for (QToolButton *b : {ToolButton_Top, ToolButton_Front, ToolButton_Side, ToolButton_3D}) tools->addWidget(b);
    tools->addSpacing(10);
    tools->addWidget(ToolButton_Fit);
    tools->addWidget(ToolButton_FitAll);
    tools->addSpacing(10);
    tools->addWidget(ToolButton_ExportGltf);
    tools->addStretch(1);

    auto *statusLine = new QHBoxLayout;
    statusLine->setContentsMargins(4, 0, 4, 0);
    statusLine->setSpacing(16);
    statusLine->addWidget(Label_Cursor);
    statusLine->addWidget(Label_Grid);
    statusLine->addWidget(Label_Extent, 1);
    statusLine->addWidget(Label_Picked, 1);

    auto *body = new QWidget;
    body->setObjectName("Panel_MapView");
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(3);
    layout->addLayout(tools);
    layout->addWidget(Stack_Views, 1);
    layout->addLayout(statusLine);
    setWidget(body);
    // The canvas always gets a 2D view, even when 3D was saved, so leaving 3D later has one to
    // show; show3D then checks the 3D button in place of the 2D one.
    geometry::View view = geometry::View::Top;
    const QString saved = MapViewSettings().value(kViewKey).toString();
    geometry::viewFromName(saved.toStdString(), view);
    checkViewButton(view);
    Canvas_Map->SetView(view);
    if (saved == k3DView) show3D();
    showPicked();
}

// The size is taken from the area before the window joins it.
void TForm_MapView::ShowAsChildOf(QMdiArea *area) {
    const QSize size = corvane::childWindowSize(area, QSize(900, 680));
    if (area != nullptr) area->addSubWindow(this);
    resize(size);
    show();
    // The area places a second window beside the first, partly outside it;
    // keep the whole window in sight.
    if (area != nullptr) {
        const QSize room = area->viewport()->size();
        // The max with 0 keeps clamp's upper bound at or above its lower one: a 900 px window in
        // an 800 px area gets bound 0, so x becomes 0.
        move(std::clamp(x(), 0, std::max(0, room.width() - width())),
             std::clamp(y(), 0, std::max(0, room.height() - height())));
    }
    if (area != nullptr) area->setActiveSubWindow(this);
    // After fitting, the highlight is synced with whatever the host's tree already has selected.
    Canvas_Map->FitLevel();
    onT3DSelected();
}

// Valid only while the host's current tree has the same root pointer the geometry was built from;
// the root is compared as an identity, never dereferenced.
bool TForm_MapView::documentValid() const {
    const TParseTreeT3D *tree = corvane::plugin::document();
    return Geometry != nullptr && tree != nullptr && tree->Root != nullptr && tree->Root == Geometry->root;
}

// Nothing to do without geometry or while it still matches; otherwise both views are cleared
// before the geometry they point into is freed.
void TForm_MapView::dropStaleDocument() {
    if (Geometry == nullptr || documentValid()) return;
    Canvas_Map->SetMap(nullptr, false);
    View_3D->setDocument(nullptr, nullptr, {});
    Geometry.reset();
    showPicked();
    showExtent();
}

void TForm_MapView::onLog() {
    // The first line after the host cleared the tree ("Loading file ...") is
    // the moment to let go of it.
    dropStaleDocument();
}

// The canvas is cleared before Geometry is reset so it never holds a freed pointer; new geometry
// is built only for a tree with a root, and the 3D view gets the tree only when geometry exists.
void TForm_MapView::onT3DModified() {
    const TParseTreeT3D *tree = corvane::plugin::document();
    Canvas_Map->SetMap(nullptr, false);
    Geometry.reset();
    if (tree != nullptr && tree->Root != nullptr)
        Geometry = std::make_unique<geometry::MapGeometry>(geometry::buildGeometry(*tree));
    Canvas_Map->SetMap(Geometry.get(), Geometry != nullptr);
    View_3D->setDocument(Geometry != nullptr ? tree : nullptr, Geometry.get(),
                         corvane::documentPathFromLog(corvane::plugin::info()));
    showExtent();
    // Rebuilt geometry may number actors differently, so the highlight is looked up again from the
    // tree's Selected.
    onT3DSelected();
}

// The actor is -1 when the document is invalid or nothing is selected.
void TForm_MapView::onT3DSelected() {
    dropStaleDocument();
    const TParseTreeT3D *tree = corvane::plugin::document();
    int32_t actor = -1;
    if (documentValid() && tree->Selected != nullptr) actor = Geometry->actorHolding(tree->Selected);
    // The views move only when the actor differs from the highlight: after a pick here, the
    // amT3DSelected that comes back finds the same actor and leaves the camera where the user
    // clicked.
    if (actor != Canvas_Map->Highlighted()) {
        Canvas_Map->SetHighlighted(actor);
        Canvas_Map->BringIntoView(actor);
        View_3D->setSelectedActor(actor);
        View_3D->frameSelection();
    }
    showPicked();
}

// Highlight and 3D selection follow even a -1 (a click on nothing), but the host's tree is written
// only for a real actor of a valid document.
void TForm_MapView::onPick_Canvas_Map(int32_t actor) {
    Canvas_Map->SetHighlighted(actor);
    View_3D->setSelectedActor(actor);
    showPicked();
    if (actor < 0 || !documentValid()) return;
    // The selection lives in the host's tree; the message only says it moved.
    corvane::plugin::document()->Selected = const_cast<TTreeNodeT3D *>(Geometry->actors[size_t(actor)].block);
    corvane::plugin::send(amT3DSelected);
}

// Without geometry the label is empty; with geometry but no pick it says how to pick in the view
// showing.
void TForm_MapView::showPicked() {
    const int32_t actor = Canvas_Map->Highlighted();
    if (Geometry == nullptr || actor < 0) {
        Label_Picked->setText(Geometry == nullptr ? QString()
                              : showing3D()      ? QStringLiteral("Click a surface to pick its brush")
                                                 : QStringLiteral("Click an outline or a mark to pick it"));
        return;
    }
    const geometry::Actor &a = Geometry->actors[size_t(actor)];
    // An actor with no name is shown as "(unnamed)"; the brush kind is added only for actors that
    // have a brush.
    QString text = QString::fromLatin1(a.name.empty() ? "(unnamed)" : a.name.c_str());
    QString what = QString::fromLatin1(a.className.c_str());
    if (a.brush >= 0) what += QStringLiteral(", ") + KindName(Geometry->brushes[size_t(a.brush)].kind);
    Label_Picked->setText(QStringLiteral("Picked: %1 (%2)").arg(text, what));
}

// The label clears when the cursor leaves the canvas or there is no map.
void TForm_MapView::onMoveCursor_Canvas_Map(geometry::Vec2 p, bool inside) {
    if (!inside || Geometry == nullptr) {
        Label_Cursor->clear();
        return;
    }
    // Plane coordinates back to the engine's axes (the plane's y is -Z from the front and side).
    switch (Canvas_Map->View()) {
    case geometry::View::Top: Label_Cursor->setText(QStringLiteral("X %1  Y %2").arg(Number(p.x), Number(p.y))); break;
    // The plane's y is negated for Z: in the front view the plane point (100, -50) reads "X 100  Z
    // 50".
    case geometry::View::Front: Label_Cursor->setText(QStringLiteral("X %1  Z %2").arg(Number(p.x), Number(-p.y))); break;
    case geometry::View::Side: Label_Cursor->setText(QStringLiteral("Y %1  Z %2").arg(Number(p.x), Number(-p.y))); break;
    }
}

// The label is hidden when it has nothing to say, so the picked label takes its room.
void TForm_MapView::showExtent() {
    if (Geometry == nullptr) {
        Label_Extent->setText(QString());
        Label_Extent->hide(); // its room goes to the picked actor
        return;
    }
    QStringList notes;
    if (const std::string note = geometry::outOfRangeNote(*Geometry); !note.empty())
        notes << QStringLiteral("Warning: ") + QString::fromLatin1(note.c_str());
    if (Geometry->farItems > 0) {
        const QString count = QString::number(Geometry->farItems);
        // The wording follows which fit the canvas last made: after End the far items are in view,
        // otherwise they are outside.
        if (Canvas_Map->fittedIndex() == int(mapdraw::FitTo::Everything))
            notes << QStringLiteral("%1 far items shown (Home: level)").arg(count);
        else
            notes << QStringLiteral("%1 far items outside (End: all)").arg(count);
    }
    Label_Extent->setText(notes.join(QStringLiteral("  ·  ")));
    Label_Extent->setVisible(!notes.isEmpty());
}

// The extent is refreshed even in 3D or without a map, but the grid label only for a 2D view of a
// map.
void TForm_MapView::onChangeViewport_Canvas_Map() {
    showExtent();
    if (Geometry == nullptr || showing3D()) {
        Label_Grid->clear(); // no grid is drawn without a map
        return;
    }
    const double scale = Canvas_Map->Viewport().scale;
    const double perPixel = 1 / scale;
    // Units per pixel get two decimals below 10: scale 0.25 gives "4.00", scale 0.05 gives "20".
    Label_Grid->setText(QStringLiteral("Grid %1  ·  1 px = %2 units")
                            .arg(Number(mapdraw::gridStep(scale)), Number(perPixel, perPixel < 10 ? 2 : 0)));
}

// Any view other than Top or Front checks the Side button.
void TForm_MapView::checkViewButton(geometry::View view) {
    QToolButton *button = view == geometry::View::Top     ? ToolButton_Top
                          : view == geometry::View::Front ? ToolButton_Front
                                                          : ToolButton_Side;
    button->setChecked(true);
}

// The cursor label is cleared because its last reading was in the previous plane's axes.
void TForm_MapView::showView(geometry::View view) {
    checkViewButton(view);
    Stack_Views->setCurrentWidget(Canvas_Map);
    onChangeViewport_Canvas_Map();
    showPicked();
    MapViewSettings().setValue(kViewKey, QString::fromLatin1(geometry::viewName(view)));
    Canvas_Map->SetView(view);
    // The highlighted actor is brought into view after the canvas has its new view.
    Canvas_Map->BringIntoView(Canvas_Map->Highlighted());
    Label_Cursor->clear();
}

void TForm_MapView::onClick_ToolButton_Top() { showView(geometry::View::Top); }
void TForm_MapView::onClick_ToolButton_Front() { showView(geometry::View::Front); }
void TForm_MapView::onClick_ToolButton_Side() { showView(geometry::View::Side); }
// In 3D both Fit and All call showAll; without a scene view the canvas is fitted instead, though
// it isn't showing.
void TForm_MapView::onClick_ToolButton_Fit() {
    if (showing3D() && View_3D->sceneView() != nullptr) View_3D->sceneView()->showAll();
    else Canvas_Map->FitLevel();
}
void TForm_MapView::onClick_ToolButton_FitAll() {
    if (showing3D() && View_3D->sceneView() != nullptr) View_3D->sceneView()->showAll();
    else Canvas_Map->FitEverything();
}
void TForm_MapView::onClick_ToolButton_3D() { show3D(); }

bool TForm_MapView::showing3D() const { return Stack_Views->currentWidget() == View_3D; }

// The canvas keeps its 2D view, which showView replaces when the user returns to 2D.
void TForm_MapView::show3D() {
    ToolButton_3D->setChecked(true);
    MapViewSettings().setValue(kViewKey, k3DView);
    Stack_Views->setCurrentWidget(View_3D);
    Label_Cursor->clear();
    Label_Grid->clear(); // the 3D view's own status line says where the camera is
    showPicked();
    // Focus goes to the scene view so the fly keys work without a click first.
    if (View_3D->sceneView() != nullptr) View_3D->sceneView()->setFocus();
}

// The export is the host's: it asks its questions through the host's prompts
// and keeps the game folder in the host's settings.
void TForm_MapView::onClick_ToolButton_ExportGltf() {
    // The host's action is found by object name in the top-level window; when it is missing or
    // disabled the click does nothing.
    QWidget *frame = window();
    QAction *action = frame != nullptr ? frame->findChild<QAction *>(QStringLiteral("Action_FileExportGltf")) : nullptr;
    if (action != nullptr && action->isEnabled()) action->trigger();
}
void TForm_MapView::onRequestView_Canvas_Map(geometry::View view) { showView(view); }
