#include "mapview_fixture.h"

#include <QLabel>
#include <QSettings>
#include <QTreeView>

#include "map_painter.h"

namespace mapview_test {

void MapViewTest::SetUp() {
    // Each test starts as a first run: from above.
    QSettings(QStringLiteral("Corvane"), QStringLiteral("Map View")).clear();
    StartHost({{QStringLiteral(MAPVIEW_PLUGIN_PATH), QStringLiteral("plugin_mapview.so")},
               {QStringLiteral(EXPLORER_PLUGIN_PATH), QStringLiteral("plugin_explorer.so")}},
              QSize(1280, 900));
}

QMdiSubWindow *MapViewTest::SubWindow(const char *objectName) const {
    for (QMdiSubWindow *window : SubWindows(objectName))
        if (window->isVisible()) return window;
    return nullptr;
}

QWidget *MapViewTest::Canvas() const {
    QMdiSubWindow *window = MapWindow();
    return window != nullptr ? window->findChild<QWidget *>(QStringLiteral("Canvas_Map")) : nullptr;
}

mapdraw::Viewport MapViewTest::CanvasViewport() const {
    mapdraw::Viewport vp;
    QWidget *canvas = Canvas();
    if (canvas == nullptr) return vp;
    vp.view = geometry::View(canvas->property("viewIndex").toInt());
    vp.scale = canvas->property("scale").toDouble();
    vp.center = {canvas->property("centerX").toDouble(), canvas->property("centerY").toDouble()};
    vp.size = canvas->size();
    return vp;
}

int MapViewTest::Highlighted() const {
    QWidget *canvas = Canvas();
    return canvas != nullptr ? canvas->property("highlighted").toInt() : -1;
}

QString MapViewTest::MapLabel(const char *name) const {
    QMdiSubWindow *window = MapWindow();
    QLabel *label = window != nullptr ? window->findChild<QLabel *>(QLatin1String(name)) : nullptr;
    EXPECT_NE(label, nullptr) << name;
    return label != nullptr ? label->text() : QString();
}

QTreeView *MapViewTest::ExplorerView() const {
    QMdiSubWindow *window = ExplorerWindow();
    return window != nullptr ? window->findChild<QTreeView *>(QStringLiteral("TreeView_Document")) : nullptr;
}

QString MapViewTest::ExplorerPath() const {
    QMdiSubWindow *window = ExplorerWindow();
    QLabel *label = window != nullptr ? window->findChild<QLabel *>(QStringLiteral("Label_Path")) : nullptr;
    return label != nullptr ? label->text() : QString();
}

void MapViewTest::ChooseInExplorer(const TTreeNodeT3D *node) {
    QTreeView *view = ExplorerView();
    ASSERT_NE(view, nullptr);
    std::vector<const TTreeNodeT3D *> chain;
    for (const TTreeNodeT3D *up = node; up != nullptr; up = up->Parent) chain.insert(chain.begin(), up);
    ASSERT_EQ(chain.front(), Tree().Root);
    QModelIndex index = view->model()->index(0, 0);
    for (size_t step = 1; step < chain.size(); ++step) {
        int row = 0;
        for (const TTreeNodeT3D *sibling = chain[step - 1]->FirstChild; sibling != chain[step]; sibling = sibling->Next)
            ++row;
        view->expand(index);
        index = view->model()->index(row, 0, index);
        ASSERT_TRUE(index.isValid());
    }
    view->setCurrentIndex(index);
}

const TTreeNodeT3D *MapViewTest::ActorBlock(const std::string &name) const {
    const geometry::MapGeometry map = Geometry();
    for (const geometry::Actor &a : map.actors)
        if (a.name == name) return a.block;
    ADD_FAILURE() << "no actor " << name;
    return nullptr;
}

QPoint MapViewTest::PixelOnOutline(const std::string &name) const {
    const geometry::MapGeometry map = Geometry();
    if (Canvas() == nullptr) return {};
    const mapdraw::Viewport vp = CanvasViewport();
    for (const geometry::Actor &a : map.actors) {
        if (a.name != name || a.brush < 0) continue;
        const geometry::Brush &b = map.brushes[size_t(a.brush)];
        for (uint32_t e = b.firstEdge; e < b.firstEdge + b.edgeCount; ++e) {
            const QPointF p = vp.toScreen(geometry::project(vp.view, map.vertices[map.edges[e].a]));
            const QPointF q = vp.toScreen(geometry::project(vp.view, map.vertices[map.edges[e].b]));
            if (QLineF(p, q).length() < 20) continue;
            return ((p + q) / 2).toPoint();
        }
    }
    ADD_FAILURE() << "no visible outline of " << name;
    return {};
}

} // namespace mapview_test
