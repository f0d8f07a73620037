// The Map View window: an MDI child of the host's frame showing the host's
// document as the editor's 2D views, with a status line under the view.
//
// The window copies what it draws into its own geometry on amT3DModified and
// holds node pointers only as identities; before it writes the tree's
// Selected it checks that the tree still has the root it was built from.
#pragma once

#include <memory>

#include "map_geometry.h"
#include "plugin_window.h"

class QLabel;
class QMdiArea;
class QStackedWidget;
class QToolButton;
class TElidedLabel;
class TMapCanvas;
class TMapView3D;

class TForm_MapView : public corvane::PluginSubWindow {
    Q_OBJECT

public:
    explicit TForm_MapView(QWidget *parent = nullptr);
    ~TForm_MapView() override;

    // Joins area as a child window sized to most of it (see
    // corvane::childWindowSize), and shows. A second amShow brings the window
    // forward through corvane::PluginWindow.
    void ShowAsChildOf(QMdiArea *area);

    // Messages of the host.
    void onLog();
    void onT3DModified();
    void onT3DSelected();

    const geometry::MapGeometry *Map() const { return Geometry.get(); }

    // Components, named as their Qt objects.
    QToolButton *ToolButton_Top = nullptr;
    QToolButton *ToolButton_Front = nullptr;
    QToolButton *ToolButton_Side = nullptr;
    QToolButton *ToolButton_3D = nullptr;
    QToolButton *ToolButton_Fit = nullptr;
    QToolButton *ToolButton_FitAll = nullptr;
    QToolButton *ToolButton_ExportGltf = nullptr;
    TMapCanvas *Canvas_Map = nullptr;
    TMapView3D *View_3D = nullptr;
    QStackedWidget *Stack_Views = nullptr;
    QLabel *Label_Cursor = nullptr;
    QLabel *Label_Grid = nullptr;
    // What the fit leaves out: out-of-range actors, far items.
    TElidedLabel *Label_Extent = nullptr;
    TElidedLabel *Label_Picked = nullptr;

public slots:
    void onClick_ToolButton_Top();
    void onClick_ToolButton_Front();
    void onClick_ToolButton_Side();
    void onClick_ToolButton_3D();
    void onClick_ToolButton_Fit();
    void onClick_ToolButton_FitAll();
    void onClick_ToolButton_ExportGltf();
    void onPick_Canvas_Map(int32_t actor);
    void onMoveCursor_Canvas_Map(geometry::Vec2 p, bool inside);
    void onChangeViewport_Canvas_Map();
    void onRequestView_Canvas_Map(geometry::View view);

private:
    void createControls();
    // Shows view and remembers it for the next window.
    void showView(geometry::View view);
    void checkViewButton(geometry::View view);
    void show3D();
    bool showing3D() const;
    void showPicked();
    void showExtent();
    // Lets go of the geometry when the host has replaced the tree under it.
    void dropStaleDocument();
    bool documentValid() const;

    std::unique_ptr<geometry::MapGeometry> Geometry;
};
