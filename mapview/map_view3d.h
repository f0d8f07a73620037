// The Map View's 3D page: the scene of the host's document (built by the one
// scene builder the glTF export uses, with textures found beside the map) in
// a TSceneView, a message in its place when there is nothing to draw or no
// OpenGL context, and a status line (camera, and the texture the cursor
// points at).
#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

struct TParseTreeT3D;
namespace geometry {
struct MapGeometry;
}
class QLabel;
class QStackedLayout;
class TElidedLabel;
class TSceneView;

namespace scene {
struct Scene;
}

class TMapView3D : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString message READ message)
    Q_PROPERTY(bool drawing READ drawing)
    Q_PROPERTY(int nodeCount READ nodeCount)
    Q_PROPERTY(bool compiledLevel READ compiledLevel)

public:
    explicit TMapView3D(QWidget *parent = nullptr);
    ~TMapView3D() override;

    // Why no OpenGL 3.3 context can be made here, or empty when one can.
    static QString contextProblem();

    // The document to show (null: none) with its geometry (which must stay
    // while the tree does); mapPath is the file it came from, when known.
    // A document read from a map package shows the package's compiled level
    // (what the player sees), with textures from beside the map; a T3D
    // document its brushes. Built now when the page is shown, else when it
    // is next shown.
    void setDocument(const TParseTreeT3D *tree, const geometry::MapGeometry *map, const std::string &mapPath);
    void setSelectedActor(int32_t actor);
    // Brings the selected actor into view (an Explorer selection).
    void frameSelection();

    QString message() const;
    bool drawing() const;
    // Nodes of the scene shown (0 without one); whether it is a package's compiled level.
    int nodeCount() const;
    bool compiledLevel() const { return CompiledLevel; }
    TSceneView *sceneView() const { return View; }
    const scene::Scene *scene() const { return Scene.get(); }

signals:
    void picked(int32_t actor);
    void twoDViewRequested(int view);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void showMessage(const QString &text);
    void fail(const QString &reason);

    QStackedLayout *Pages = nullptr;
    QLabel *Label_Message = nullptr;
    TElidedLabel *Label_Status = nullptr;
    TSceneView *View = nullptr; // null when no context can be made
    std::shared_ptr<const scene::Scene> Scene;
    const TParseTreeT3D *Tree = nullptr;
    const geometry::MapGeometry *Geometry = nullptr;
    std::string MapPath;
    std::vector<std::string> LoggedNotes;
    bool Stale = false; // the document changed since the scene was built
    bool Failed = false;
    bool CompiledLevel = false;
    int32_t Selected = -1;
};
