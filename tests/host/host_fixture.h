// Starts the real main window in a folder of test plug-ins and answers its
// questions.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "main.h"
#include "recorder_api.h"
#include "scripted_prompts.h"

// A recorded message, copied out of the plug-in's call.
struct TEvent {
    std::string Plugin;
    uint8_t Kind = 0;
    bool HasHostText = false;
    std::string HostText;
    bool HasLogText = false;
    std::string LogText;
    TPluginInfo *Info = nullptr;
};

class HostTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Copies the named test plug-ins (file names without ".so") into a fresh
    // folder, makes it the working directory and creates the main window
    // there. Registration is separate (Find) so that a test can set a
    // plug-in's behaviour first.
    void StartHost(std::initializer_list<const char *> plugins);
    void Find();
    // Both in one.
    void StartWithPlugins(std::initializer_list<const char *> plugins);

    std::string PluginPath(const std::string &name) const; // "alpha" -> folder/alpha.so
    // A function exported by a test plug-in in the folder (loading it if needed).
    void *Symbol(const std::string &plugin, const char *name);
    template <typename Function> Function Export(const std::string &plugin, const char *name) {
        void *address = Symbol(plugin, name);
        Function function = nullptr;
        std::memcpy(&function, &address, sizeof function);
        return function;
    }
    // Gives back the test's own references to plug-in libraries, so that only
    // the host's keep them loaded.
    void DropOwnReferences();
    static bool IsLoaded(const std::string &path);

    // Connects a recorder plug-in's messages to Events.
    void Record(const std::string &plugin);
    // Clicks the plug-in's menu item.
    void Click(const std::string &shortName);
    QStringList PluginMenuCaptions() const;
    // What a plug-in does to talk to the host.
    static void Send(TPluginInfo *info, uint8_t kind, const char *text = nullptr);
    // Events of one plug-in, or all.
    std::vector<uint8_t> KindsOf(const std::string &plugin) const;
    // Waits up to ms for cond, letting the event loop run.
    static bool WaitFor(const std::function<bool()> &cond, int ms = 2000);
    // Writes a text file in the test folder; its full name.
    QString WriteFile(const QString &name, const std::string &bytes) const;
    static std::string ReadFile(const QString &name);
    std::string StatusText() const;
    std::string ProgressText() const;
    // The window's parts, found by their object names as a user finds them by caption.
    QAction *Action(const char *objectName) const;
    void Trigger(const char *objectName) const;
    bool Enabled(const char *objectName) const;
    QMenu *Menu(const char *objectName) const;

    std::unique_ptr<QTemporaryDir> Folder;
    QString PreviousDirectory;
    ScriptedPrompts Prompts;
    std::unique_ptr<TForm_Main> Form;
    std::vector<TEvent> Events;
    // Runs inside the plug-in's PluginApi_Message after the event is recorded.
    std::function<void(const TEvent &)> OnEvent;
    std::vector<void *> OwnReferences;

    static HostTest *Current;
    static void Sink(const RecorderEvent *event);
};

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

// A small valid document and one the parser refuses.
extern const char kValidT3D[];
extern const char kBrokenT3D[];
