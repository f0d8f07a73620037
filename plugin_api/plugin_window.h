/*
 * The window side of a Qt Widgets plug-in, declared once: the host's MDI
 * area, the plug-in's one MDI child window (opened or brought forward on
 * amShow, released on amRelease, told of the document and the log) and the
 * unload hook that keeps that window from outliving the library's code.
 * C++20 and Qt only, beside plugin_module.h; the C kit does not ship it.
 *
 *   #include "plugin_module.h"
 *   #include "plugin_window.h"
 *
 *   CORVANE_PLUGIN_MODULE("My long name", "Mine")
 *
 *   CORVANE_PLUGIN_MESSAGE(kind) {
 *       corvane::pluginWindow<MyWindow>().dispatch(kind, corvane_plugin_info(),
 *                                                  [](QMdiArea *area) { return new MyWindow(area); });
 *   }
 *
 * When each part runs (all on the host's user-interface thread):
 *   dispatch() inside PluginApi_Message, for every kind: show() on amShow,
 *              release() on amRelease, the window's handlers for the rest.
 *   show()     inside PluginApi_Message(amShow).
 *   release()  inside PluginApi_Message(amRelease); the window goes on a
 *              later turn of the event loop, never during the call.
 *   ~PluginWindow  the unload hook: when the library leaves the process
 *              (dlclose, or the end of the process). It must therefore be a
 *              function-local static (or a global) of the plug-in library,
 *              as pluginWindow<MyWindow>() keeps it; the library keeps its
 *              symbols hidden, so each plug-in has its own.
 *              Function-local statics are made after the module of
 *              plugin_module.h and so destroyed before its records: a window
 *              torn down here may still send.
 *
 * Who owns what:
 *   - The window's Qt parent is the host's MDI area while it is shown; the
 *     PluginWindow only watches it (QPointer), and it alone destroys it:
 *     deferred by release(), at once by the unload hook. A window the host
 *     already destroyed (with its area) is simply gone.
 *   - HostForm and the rest of the record belong to the host; show() reads
 *     them during the call only.
 *   - MyWindow is a PluginSubWindow (below) with ShowAsChildOf(QMdiArea *),
 *     which joins the area and shows it (childWindowSize() sizes it).
 *   - Closing the window (its title bar, Ctrl+F4, the host's Close) never
 *     destroys it: PluginSubWindow only asks the host to release the plug-in,
 *     and the window goes with the amRelease that follows.
 */
#ifndef CORVANE_PLUGIN_API_PLUGIN_WINDOW_H
#define CORVANE_PLUGIN_API_PLUGIN_WINDOW_H

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSize>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "include_plugininfo.h"

namespace corvane {

// The host's MDI area: the central widget of HostForm (a QMainWindow), else
// its child named "MdiArea". Null when hostForm is null or has neither.
inline QMdiArea *hostMdiArea(void *hostForm) {
    auto *frame = static_cast<QMainWindow *>(hostForm);
    if (frame == nullptr) return nullptr;
    if (auto *area = qobject_cast<QMdiArea *>(frame->centralWidget())) return area;
    return frame->findChild<QMdiArea *>(QStringLiteral("MdiArea"));
}

// The size of a new child window of area: four fifths of its room, at least
// 640 x 480 and at most the room; fallback when there is no area or its room
// is too small to go by (not laid out yet).
inline QSize childWindowSize(const QMdiArea *area, QSize fallback) {
    if (area == nullptr) return fallback;
    const QSize room = area->viewport()->size();
    if (room.width() <= 200 || room.height() <= 150) return fallback;
    return QSize(std::max(room.width() * 4 / 5, 640), std::max(room.height() * 4 / 5, 480)).boundedTo(room);
}

// Restores a minimized child window, else makes it the area's active one.
inline void bringForward(QMdiSubWindow *window) {
    if (window->isMinimized()) {
        window->showNormal();
        return;
    }
    QMdiArea *area = window->mdiArea();
    if (area != nullptr && area->currentSubWindow() != window) area->setActiveSubWindow(window);
}

// The base of a plug-in's MDI child window: named objectName, titled title,
// and kept on close. A close asks the host for a release through
// askRelease (which sends amRelease through the plug-in's latest record); the
// host answers with amRelease on its next tick, which PluginWindow::release()
// turns into the window's deletion.
class PluginSubWindow : public QMdiSubWindow {
public:
    PluginSubWindow(QWidget *parent, const char *objectName, const QString &title, void (*askRelease)())
        : QMdiSubWindow(parent), askRelease_(askRelease) {
        setObjectName(QString::fromLatin1(objectName));
        setWindowTitle(title);
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

protected:
    void closeEvent(QCloseEvent *event) override {
        askRelease_();
        event->ignore();
    }

private:
    void (*askRelease_)();
};

// The one window of a plug-in library, as the host's show and release
// messages make and end it.
template <typename Window> class PluginWindow {
public:
    PluginWindow() = default;
    PluginWindow(const PluginWindow &) = delete;
    PluginWindow &operator=(const PluginWindow &) = delete;

    // The unload hook (see above).
    ~PluginWindow() {
        if (QCoreApplication::instance() == nullptr) return;
        for (QPointer<Window> &window : leaving_) delete window.data();
        delete current_.data();
    }

    // The open window, or null.
    Window *window() const { return current_.data(); }

    // amShow: brings the open window forward; without one, and once the host
    // has filled in info (HostApplication set), create(area) makes the window
    // with the host's MDI area as parent and ShowAsChildOf(area) shows it.
    // Nothing happens when the host has no MDI area.
    template <typename Create> void show(const TPluginInfo *info, Create &&create) {
        if (info == nullptr || info->HostApplication == nullptr) return;
        if (current_ != nullptr) {
            bringForward(current_);
            return;
        }
        QMdiArea *area = hostMdiArea(info->HostForm);
        if (area == nullptr) return;
        current_ = create(area);
        current_->ShowAsChildOf(area);
    }

    // One message of the host: amShow shows (create makes the window),
    // amRelease releases, and the document and log messages reach the open
    // window's handler of that name where it has one:
    //   amLog          onLog(const char *line) with the host's line, or onLog()
    //   amClearLog     onClearLog()
    //   amT3DModified  onT3DModified()
    //   amT3DSelected  onT3DSelected()
    // Other kinds, and every kind without an open window, do nothing.
    template <typename Create> void dispatch(uint8_t kind, const TPluginInfo *info, Create &&create) {
        if (kind == amShow) {
            show(info, std::forward<Create>(create));
            return;
        }
        if (kind == amRelease) {
            release();
            return;
        }
        Window *open = current_.data();
        if (open == nullptr) return;
        switch (kind) {
        case amLog:
            if constexpr (requires(Window &w, const char *line) { w.onLog(line); }) {
                if (info != nullptr && info->HostMessage != nullptr) open->onLog(info->HostMessage->Text);
            } else if constexpr (requires(Window &w) { w.onLog(); }) {
                open->onLog();
            }
            break;
        case amClearLog:
            if constexpr (requires(Window &w) { w.onClearLog(); }) open->onClearLog();
            break;
        case amT3DModified:
            if constexpr (requires(Window &w) { w.onT3DModified(); }) open->onT3DModified();
            break;
        case amT3DSelected:
            if constexpr (requires(Window &w) { w.onT3DSelected(); }) open->onT3DSelected();
            break;
        default: break;
        }
    }

    // amRelease: hides the window and deletes it later. Deferred because
    // events for it may still be queued and the host may be inside a modal
    // loop that one of its handlers started; until the deletion has run the
    // unload hook still knows it.
    void release() {
        if (current_ == nullptr) return;
        current_->hide();
        current_->deleteLater();
        std::erase_if(leaving_, [](const QPointer<Window> &window) { return window.isNull(); });
        leaving_.push_back(current_);
        current_.clear();
    }

private:
    QPointer<Window> current_;
    std::vector<QPointer<Window>> leaving_; // released, deletion maybe still queued
};

// The library's one window of type Window, made on first use (after the
// module of plugin_module.h, so destroyed before its records).
template <typename Window> PluginWindow<Window> &pluginWindow() {
    static PluginWindow<Window> window;
    return window;
}

} // namespace corvane

#endif // CORVANE_PLUGIN_API_PLUGIN_WINDOW_H
