// The 3D view's drawing surface: a map scene drawn by render3d's renderer in
// an OpenGL 3.3 core widget, with a flying camera. W/A/S/D fly, Q/E or
// Space/C go up and down, the right button drags the look, the wheel changes
// the speed, Home shows the whole map, F frames the selection, a click picks
// a surface's actor. Keys act only when pressed alone, so that Alt and Ctrl
// combinations reach the host's menus.
#pragma once

#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QSet>
#include <QTimer>

#include <memory>

#include "fly_camera.h"
#include "scene_renderer.h"

namespace scene {
struct Scene;
}

class TSceneView : public QOpenGLWidget {
    Q_OBJECT
    Q_PROPERTY(double cameraX READ cameraX)
    Q_PROPERTY(double cameraY READ cameraY)
    Q_PROPERTY(double cameraZ READ cameraZ)
    Q_PROPERTY(double yaw READ yaw)
    Q_PROPERTY(double speed READ speed)
    Q_PROPERTY(int selectedActor READ selectedActor)

public:
    explicit TSceneView(QWidget *parent = nullptr);
    ~TSceneView() override;

    // What to draw (null: nothing); uploaded before the next frame. A new
    // map (bounds that differ) brings the camera to a view of all of it.
    void setScene(std::shared_ptr<const scene::Scene> scene);
    const scene::Scene *scene() const { return Scene.get(); }
    void setSelectedActor(int32_t actor);
    int32_t selectedActor() const { return Renderer.selectedActor(); }

    // Home: the whole map in view.
    Q_INVOKABLE void showAll();
    // F: the selected actor's surfaces (or mark) in view; false when it has none.
    Q_INVOKABLE bool frameSelection();
    // What the centre of the view (or pixel) shows.
    render3d::Pick pickAt(QPoint pixel);

    render3d::FlyCamera &camera() { return Camera; }
    double cameraX() const { return Camera.position().x; }
    double cameraY() const { return Camera.position().y; }
    double cameraZ() const { return Camera.position().z; }
    double yaw() const { return Camera.yaw(); }
    double speed() const { return Speed; }

    static constexpr double kLookDegreesPerPixel = 0.25;
    static constexpr double kMinSpeed = 32, kMaxSpeed = 32768; // world units a second
    static constexpr double kTapSeconds = 0.05; // how far a key pressed and let go at once moves

signals:
    // The renderer could not start in the context the widget got.
    void failed(const QString &reason);
    // A click picked actor (-1: nothing).
    void picked(int32_t actor);
    // What the cursor points at and where the camera stands, for the status line.
    void statusChanged(const QString &text);
    // 1, 2 or 3 asked for a 2D view.
    void twoDViewRequested(int view);

protected:
    void initializeGL() override;
    void paintGL() override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // Moves as far as the held keys go in seconds at the current speed.
    void step(double seconds);
    void describe();
    void releaseGl();

    render3d::SceneRenderer Renderer;
    render3d::FlyCamera Camera;
    std::shared_ptr<const scene::Scene> Scene;
    bool Pending = false; // Scene waits for upload
    bool Ready = false;   // the renderer started
    double Speed = 1024;
    QSet<int> Held;
    QTimer Flying;
    QElapsedTimer SinceStep;
    bool Looking = false, Pressing = false;
    QPoint PressAt, LastAt;
    QPoint Hover{-1, -1};
    QString Pointing; // what the cursor last pointed at
    QTimer HoverPick;
};
