#include "map_view3d.h"

#include <QLabel>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "elided_label.h"
#include "map_dependencies.h"
#include "map_geometry.h"
#include "map_scene.h"
#include "plugin_channel.h"
#include "scene_view.h"
#include "text_bytes.h"

namespace {

// Whether a package's scene numbers its actors as the document does (the
// document leaves out what the editor's export leaves out), so that a pick
// selects the right block.
bool numberedAsDocument(const scene::Scene &built, const geometry::MapGeometry &map) {
    for (const scene::Node &node : built.nodes) {
        if (node.actor >= 0 &&
            (size_t(node.actor) >= map.actors.size() || !corvane::sameWithoutCase(map.actors[size_t(node.actor)].name, node.name)))
            return false;
        for (int32_t actor : node.surfaceActors)
            if (actor >= 0 && (size_t(actor) >= map.actors.size() || map.actors[size_t(actor)].brush < 0)) return false;
    }
    return true;
}

} // namespace


TMapView3D::TMapView3D(QWidget *parent) : QWidget(parent) {
    setObjectName("View_3D");
    Label_Message = new QLabel;
    Label_Message->setObjectName("Label_3DMessage");
    Label_Message->setAlignment(Qt::AlignCenter);
    Label_Message->setWordWrap(true);
    Label_Message->setTextFormat(Qt::PlainText);
    Label_Status = new TElidedLabel;
    Label_Status->setObjectName("Label_3DStatus");

    auto *pageHolder = new QWidget;
    Pages = new QStackedLayout(pageHolder);
    Pages->addWidget(Label_Message);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(pageHolder, 1);
    layout->addWidget(Label_Status);

    const QString problem = contextProblem();
    if (!problem.isEmpty()) {
        fail(problem);
        return;
    }
    View = new TSceneView;
    View->setObjectName("SceneView_3D");
    Pages->addWidget(View);
    connect(View, &TSceneView::failed, this, &TMapView3D::fail);
    connect(View, &TSceneView::picked, this, &TMapView3D::picked);
    connect(View, &TSceneView::twoDViewRequested, this, &TMapView3D::twoDViewRequested);
    connect(View, &TSceneView::statusChanged, Label_Status, &TElidedLabel::setText);
    showMessage(QStringLiteral("No document: open a map or a T3D file"));
}

TMapView3D::~TMapView3D() = default;

QString TMapView3D::contextProblem() {
    QOpenGLContext probe;
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    probe.setFormat(format);
    if (!probe.create()) return QStringLiteral("no OpenGL context can be made here (no display, or no driver)");
    const QSurfaceFormat got = probe.format();
    if (probe.isOpenGLES() || got.version() < qMakePair(3, 3))
        return QStringLiteral("the OpenGL here is %1.%2%3; the 3D view needs OpenGL 3.3")
            .arg(got.majorVersion())
            .arg(got.minorVersion())
            .arg(probe.isOpenGLES() ? QStringLiteral(" ES") : QString());
    return {};
}

void TMapView3D::fail(const QString &reason) {
    if (Failed) return;
    Failed = true;
    showMessage(QStringLiteral("The 3D view cannot draw: %1. The 2D views work.").arg(reason));
    // Said once in the log, however many windows try.
    static bool logged = false;
    if (!logged) {
        logged = true;
        corvane::plugin::warning("3D view: " + reason.toStdString());
    }
}

void TMapView3D::showMessage(const QString &text) {
    Label_Message->setText(text);
    Pages->setCurrentWidget(Label_Message);
    Label_Status->setText(QString());
}

QString TMapView3D::message() const { return Pages->currentWidget() == Label_Message ? Label_Message->text() : QString(); }
int TMapView3D::nodeCount() const { return Scene != nullptr ? int(Scene->nodes.size()) : 0; }
bool TMapView3D::drawing() const { return View != nullptr && Pages->currentWidget() == View; }

void TMapView3D::setDocument(const TParseTreeT3D *tree, const geometry::MapGeometry *map, const std::string &mapPath) {
    Tree = tree != nullptr && tree->Root != nullptr && map != nullptr ? tree : nullptr;
    Geometry = Tree != nullptr ? map : nullptr;
    MapPath = mapPath;
    Stale = true;
    if (isVisible()) build();
}

void TMapView3D::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (Stale) build();
}

void TMapView3D::build() {
    Stale = false;
    if (Failed || View == nullptr) return;
    if (Tree == nullptr) {
        Scene.reset();
        View->setScene(nullptr);
        showMessage(QStringLiteral("No document: open a map or a T3D file"));
        return;
    }
    scene::TextureSearch search;
    search.takeGameFolderOf(MapPath);
    search.mipLevels = true;
    std::shared_ptr<scene::Scene> built;
    CompiledLevel = false;
    if (!MapPath.empty() && pkg::hasMapEnding(MapPath)) {
        auto fromPackage = std::make_shared<scene::Scene>();
        std::string error;
        if (scene::buildPackageScene(MapPath, search, *fromPackage, error) && numberedAsDocument(*fromPackage, *Geometry)) {
            built = fromPackage;
            CompiledLevel = true;
        } else {
            corvane::plugin::log("Map View (3D): the brushes of the document are shown, not the compiled level of " +
                                 MapPath + (error.empty() ? std::string() : ": " + error));
        }
    }
    if (built == nullptr) built = std::make_shared<scene::Scene>(scene::buildDocumentScene(*Tree, search, MapPath));
    // What was left out, said once for each document rather than at every rebuild.
    if (built->notes != LoggedNotes) {
        for (const std::string &note : built->notes) corvane::plugin::log("Map View (3D): " + note);
        LoggedNotes = built->notes;
    }
    Scene = built;
    View->setScene(Scene);
    View->setSelectedActor(Selected);
    if (built->nodes.empty()) {
        showMessage(QStringLiteral("Nothing to draw: the document has no brushes or actors"));
        return;
    }
    Pages->setCurrentWidget(View);
}

void TMapView3D::setSelectedActor(int32_t actor) {
    Selected = actor;
    if (View != nullptr) View->setSelectedActor(actor);
}

void TMapView3D::frameSelection() {
    if (View != nullptr && drawing()) View->frameSelection();
}
