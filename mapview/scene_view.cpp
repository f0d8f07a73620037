/*
 * Draws a shared scene in an OpenGL 3.3 core widget through its renderer and lets the user fly a
 * camera through it. A new scene only sets Pending; the upload waits for a current context, in
 * paintGL or pickAt, and a lost context releases the GL objects and sets Pending again on the next
 * initializeGL. Held keys move the camera on a 15 ms timer scaled by elapsed time, right-drag
 * turns it, and the wheel sets the speed. A left click picks an actor; a resting mouse picks a
 * material, whose texture name joins the camera position in the status line.
 */
#include "scene_view.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "map_scene.h"

namespace {

QString Number(double value) { return QLocale(QLocale::English).toString(value, 'f', 0); }

// Two empty boxes count as the same whatever their min and max.
bool sameBox(const geometry::Box3 &a, const geometry::Box3 &b) {
    return a.empty() == b.empty() && (a.empty() || (a.min == b.min && a.max == b.max));
}

// Keys that fly while held.
bool flyKey(int key) {
    switch (key) {
    case Qt::Key_W: case Qt::Key_A: case Qt::Key_S: case Qt::Key_D:
    case Qt::Key_Q: case Qt::Key_E: case Qt::Key_Space: case Qt::Key_C:
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right:
        return true;
    default: return false;
    }
}

// The text is added after the texture name in the status line; a decoded texture adds nothing.
const char *sourceText(scene::Material::Source source) {
    switch (source) {
    case scene::Material::Source::Decoded: return "";
    case scene::Material::Source::Stripped: return " (placeholder: its pixels were stripped)";
    case scene::Material::Source::Missing: return " (placeholder: not found)";
    case scene::Material::Source::Untextured: return " (untextured)";
    }
    return "";
}

} // namespace

TSceneView::TSceneView(QWidget *parent) : QOpenGLWidget(parent) {
    // A 24-bit depth buffer; StrongFocus lets the widget take keys, and mouse tracking brings
    // moves without a button held, for hover picks.
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    setFormat(format);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    Flying.setInterval(15);
    // Each tick moves by the time since the last one, capped at 0.1 s, so a 400 ms stall moves
    // only as far as 100 ms would.
    connect(&Flying, &QTimer::timeout, this, [this] { step(std::min(double(SinceStep.restart()) / 1000.0, 0.1)); });
    // Every mouse move restarts this single-shot timer, so describe runs once the cursor has
    // rested 80 ms.
    HoverPick.setSingleShot(true);
    HoverPick.setInterval(80);
    connect(&HoverPick, &QTimer::timeout, this, &TSceneView::describe);
}

TSceneView::~TSceneView() { releaseGl(); }

// GL objects are deleted in their own context, hence makeCurrent; clearing Ready stops paintGL and
// pickAt from using them.
void TSceneView::releaseGl() {
    if (!Ready || context() == nullptr) return;
    makeCurrent();
    Renderer.release();
    doneCurrent();
    Ready = false;
}

void TSceneView::initializeGL() {
    // The context goes before the widget when its window changes: let go of
    // the GL objects then, and upload again into the next one.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &TSceneView::releaseGl, Qt::UniqueConnection);
    // On failure Ready stays false and paintGL draws nothing.
    std::string error;
    if (!Renderer.initialize(error)) {
        emit failed(QString::fromStdString(error));
        return;
    }
    Ready = true;
    // Pending makes the next paint upload the scene into this context.
    Pending = true;
}

void TSceneView::setScene(std::shared_ptr<const scene::Scene> scene) {
    // The camera resets only when a scene appears, disappears or has different bounds; rebuilding
    // the same map keeps the user's view. Pointing named a material of the old scene, so it is
    // cleared.
    const bool moved = Scene == nullptr || scene == nullptr || !sameBox(Scene->bounds, scene->bounds);
    Scene = std::move(scene);
    Pending = true;
    Pointing.clear();
    if (moved) showAll();
    update();
}

void TSceneView::setSelectedActor(int32_t actor) {
    Renderer.setSelectedActor(actor);
    update();
}

void TSceneView::showAll() {
    if (Scene == nullptr) return;
    Camera.setAngles(45, -25);
    // The max with 1 keeps the aspect finite before the widget has a size.
    Camera.frame(Scene->bounds, double(std::max(width(), 1)) / std::max(height(), 1));
    update();
    describe();
}

// Gathers a box from every node or triangle that belongs to the selected actor; returns false and
// leaves the camera alone when nothing does.
bool TSceneView::frameSelection() {
    const int32_t actor = Renderer.selectedActor();
    if (Scene == nullptr || actor < 0) return false;
    geometry::Box3 box;
    for (const scene::Node &node : Scene->nodes) {
        // World placement of a local point: translation + rotation * (scale * p).
        const auto &q = node.rotation;
        // This is the unit-quaternion rotation with q as (x, y, z, w): t = 2 (q.xyz × v), then v +
        // w t + q.xyz × t. With q = (0, 0, 0, 1), t is zero and the point is just translation plus
        // the scaled point.
        auto place = [&](double x, double y, double z) {
            x *= node.scale.x, y *= node.scale.y, z *= node.scale.z;
            const double tx = 2 * (q[1] * z - q[2] * y), ty = 2 * (q[2] * x - q[0] * z), tz = 2 * (q[0] * y - q[1] * x);
            return geometry::Vec3{node.translation.x + x + q[3] * tx + (q[1] * tz - q[2] * ty),
                                  node.translation.y + y + q[3] * ty + (q[2] * tx - q[0] * tz),
                                  node.translation.z + z + q[3] * tz + (q[0] * ty - q[1] * tx)};
        };
        // An actor's node without primitives adds only its position.
        if (node.actor == actor && node.primitives.empty()) box.add(node.translation);
        for (const scene::Primitive &prim : node.primitives) {
            for (size_t t = 0; t < prim.indices.size() / 3; ++t) {
                // A triangle counts when its whole node is the actor's (no per-surface actors) or
                // when its surface index maps to the actor; triangles without a surface entry and
                // vertex indices past the positions are skipped.
                const bool whole = node.actor == actor && node.surfaceActors.empty();
                const bool surface = t < prim.surface.size() && prim.surface[t] < node.surfaceActors.size() &&
                                     node.surfaceActors[prim.surface[t]] == actor;
                if (!whole && !surface) continue;
                for (size_t k = 0; k < 3; ++k) {
                    const size_t v = prim.indices[t * 3 + k];
                    if (v * 3 + 2 < prim.positions.size())
                        box.add(place(prim.positions[v * 3], prim.positions[v * 3 + 1], prim.positions[v * 3 + 2]));
                }
            }
        }
    }
    if (box.empty()) return false;
    Camera.frame(box, double(std::max(width(), 1)) / std::max(height(), 1));
    update();
    describe();
    return true;
}

void TSceneView::paintGL() {
    if (!Ready) return;
    // The upload happens here because the context is current.
    if (Pending) {
        Pending = false;
        if (Scene != nullptr)
            Renderer.upload(*Scene);
        else
            Renderer.clearScene();
    }
    // Sizes are in device pixels, so high-DPI screens draw at full resolution.
    Renderer.draw(Camera, int(width() * devicePixelRatioF()), int(height() * devicePixelRatioF()),
                  defaultFramebufferObject());
}

// Runs outside paintGL, so it makes the context current itself and uploads a pending scene first,
// so the pick sees what is set now.
render3d::Pick TSceneView::pickAt(QPoint pixel) {
    if (!Ready || Scene == nullptr) return {};
    makeCurrent();
    if (Pending) {
        Pending = false;
        Renderer.upload(*Scene);
    }
    const double ratio = devicePixelRatioF();
    const render3d::Pick pick =
        Renderer.pick(Camera, int(width() * ratio), int(height() * ratio), int(pixel.x() * ratio),
                      int(pixel.y() * ratio), defaultFramebufferObject());
    doneCurrent();
    return pick;
}

void TSceneView::describe() {
    if (Scene == nullptr) {
        emit statusChanged(QString());
        return;
    }
    QString text = QStringLiteral("X %1  Y %2  Z %3  ·  yaw %4  ·  speed %5")
                       .arg(Number(Camera.position().x), Number(Camera.position().y), Number(Camera.position().z),
                            Number(Camera.yaw()), Number(Speed));
    // Picks at the hover point only while the camera is still; while it moves, the last texture
    // named stays.
    if (Hover.x() >= 0 && !Flying.isActive() && !Looking) {
        Pointing.clear();
        const render3d::Pick pick = pickAt(Hover);
        // The material index is checked against the scene's materials before use.
        if (pick.hit && pick.material >= 0 && size_t(pick.material) < Scene->materials.size()) {
            const scene::Material &m = Scene->materials[size_t(pick.material)];
            const QString name = m.texture.empty() ? QStringLiteral("no texture") : QString::fromLatin1(m.texture.c_str());
            Pointing = (m.package.empty() ? name : QString::fromLatin1(m.package.c_str()) + "." + name) +
                       QString::fromLatin1(sourceText(m.source));
        }
    }
    if (!Pointing.isEmpty()) text += QStringLiteral("  ·  ") + Pointing;
    emit statusChanged(text);
}

// Opposite keys cancel: W and S held together give ahead 0. At speed 1000, a 15 ms tick moves 15
// units.
void TSceneView::step(double seconds) {
    double ahead = 0, sideways = 0, upwards = 0;
    if (Held.contains(Qt::Key_W) || Held.contains(Qt::Key_Up)) ahead += 1;
    if (Held.contains(Qt::Key_S) || Held.contains(Qt::Key_Down)) ahead -= 1;
    if (Held.contains(Qt::Key_D) || Held.contains(Qt::Key_Right)) sideways += 1;
    if (Held.contains(Qt::Key_A) || Held.contains(Qt::Key_Left)) sideways -= 1;
    if (Held.contains(Qt::Key_Q) || Held.contains(Qt::Key_Space)) upwards += 1;
    if (Held.contains(Qt::Key_E) || Held.contains(Qt::Key_C)) upwards -= 1;
    const double distance = Speed * seconds;
    Camera.move(ahead * distance, sideways * distance, upwards * distance);
    // The timer stops on the first tick after the last key is let go.
    if (Held.isEmpty()) Flying.stop();
    update();
    describe();
}

void TSceneView::keyPressEvent(QKeyEvent *event) {
    // Keys with modifiers other than the keypad's go to the base, so shortcuts such as Ctrl
    // combinations pass through.
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    if (held != Qt::NoModifier) {
        QOpenGLWidget::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    if (flyKey(key)) {
        // Auto-repeat is ignored; the timer drives movement while a key is held.
        if (event->isAutoRepeat() || Held.contains(key)) {
            event->accept();
            return;
        }
        Held.insert(key);
        step(kTapSeconds); // a tap moves too
        if (!Flying.isActive()) {
            SinceStep.start();
            Flying.start();
        }
    } else if (key == Qt::Key_Home) {
        showAll();
    } else if (key == Qt::Key_F) {
        frameSelection();
    } else if (key == Qt::Key_1 || key == Qt::Key_2 || key == Qt::Key_3) {
        // Qt's digit keys are consecutive, so 1, 2 and 3 give 0, 1 and 2.
        emit twoDViewRequested(key - Qt::Key_1);
    } else {
        QOpenGLWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TSceneView::keyReleaseEvent(QKeyEvent *event) {
    // Once nothing is held, the status is refreshed so a hover pick runs again.
    if (event->isAutoRepeat()) return;
    Held.remove(event->key());
    if (Held.isEmpty()) describe();
}

void TSceneView::focusOutEvent(QFocusEvent *event) {
    Held.clear(); // a key released in another window never reaches us
    QOpenGLWidget::focusOutEvent(event);
}

void TSceneView::mousePressEvent(QMouseEvent *event) {
    setFocus(Qt::MouseFocusReason);
    LastAt = PressAt = event->position().toPoint();
    // Right press starts looking; left press may become a click unless it turns into a drag.
    if (event->button() == Qt::RightButton) Looking = true;
    if (event->button() == Qt::LeftButton) Pressing = true;
}

void TSceneView::mouseMoveEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    if (Looking) {
        const QPoint delta = at - LastAt;
        Camera.turn(delta.x() * kLookDegreesPerPixel, -delta.y() * kLookDegreesPerPixel);
        update();
    }
    // A move of more than 4 px (Manhattan) since the press makes it a drag, so its release picks
    // nothing.
    if (Pressing && (at - PressAt).manhattanLength() > 4) Pressing = false; // a drag, not a click
    LastAt = at;
    Hover = at;
    HoverPick.start();
}

void TSceneView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::RightButton) {
        Looking = false;
        describe();
    }
    if (event->button() == Qt::LeftButton && Pressing) {
        Pressing = false;
        const render3d::Pick pick = pickAt(event->position().toPoint());
        // A click on nothing emits -1.
        emit picked(pick.hit ? pick.actor : -1);
    }
}

void TSceneView::wheelEvent(QWheelEvent *event) {
    // One wheel notch (120) multiplies the speed by 1.25; two notches back divide it by 1.5625,
    // within the min and max.
    const double steps = event->angleDelta().y() / 120.0;
    Speed = std::clamp(Speed * std::pow(1.25, steps), kMinSpeed, kMaxSpeed);
    describe();
    event->accept();
}
