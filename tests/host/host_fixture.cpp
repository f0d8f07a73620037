#include "host_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QThread>

#include <dlfcn.h>

const char kValidT3D[] = "Begin Map\r\n"
                         "Begin Actor Class=Light Name=Light0\r\n"
                         "    Location=(X=16.000000,Y=-8.000000,Z=128.000000)\r\n"
                         "    LightBrightness=200\r\n"
                         "End Actor\r\n"
                         "Begin Actor Class=PlayerStart Name=PlayerStart0\r\n"
                         "    bHidden=True\r\n"
                         "End Actor\r\n"
                         "End Map\r\n";
const char kBrokenT3D[] = "Begin Map\r\nBegin Actor Class=Light\r\nEnd Map\r\n";

HostTest *HostTest::Current = nullptr;

void HostTest::SetUp() {
    PreviousDirectory = QDir::currentPath();
    Current = this;
}

void HostTest::TearDown() {
    EXPECT_TRUE(Prompts.Unexpected.empty()) << "the host asked a question the test did not expect";
    Form.reset();
    DropOwnReferences();
    OnEvent = nullptr;
    Current = nullptr;
    QDir::setCurrent(PreviousDirectory);
}

void HostTest::StartHost(std::initializer_list<const char *> plugins) {
    Folder = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(Folder->isValid());
    for (const char *plugin : plugins) {
        const QString from = QString(HOST_TEST_PLUGIN_DIR "/%1.so").arg(plugin);
        ASSERT_TRUE(QFile::copy(from, Folder->filePath(QString("%1.so").arg(plugin)))) << plugin;
    }
    QDir::setCurrent(Folder->path());
    Form = std::make_unique<TForm_Main>(&Prompts);
}

void HostTest::Find() { Form->Plugins_Find(); }

void HostTest::StartWithPlugins(std::initializer_list<const char *> plugins) {
    StartHost(plugins);
    Find();
}

std::string HostTest::PluginPath(const std::string &name) const {
    return Folder->filePath(QString::fromStdString(name) + ".so").toStdString();
}

void *HostTest::Symbol(const std::string &plugin, const char *name) {
    void *library = dlopen(PluginPath(plugin).c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << dlerror();
    if (library == nullptr) return nullptr;
    OwnReferences.push_back(library);
    void *address = dlsym(library, name);
    EXPECT_NE(address, nullptr) << name;
    return address;
}

void HostTest::DropOwnReferences() {
    for (void *library : OwnReferences) dlclose(library);
    OwnReferences.clear();
}

bool HostTest::IsLoaded(const std::string &path) {
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return false;
    dlclose(library);
    return true;
}

void HostTest::Sink(const RecorderEvent *event) {
    if (Current == nullptr) return;
    TEvent copy;
    copy.Plugin = event->Plugin;
    copy.Kind = event->Kind;
    copy.HasHostText = event->HostText != nullptr;
    if (copy.HasHostText) copy.HostText = event->HostText;
    copy.HasLogText = event->LogText != nullptr;
    if (copy.HasLogText) copy.LogText = event->LogText;
    copy.Info = event->Info;
    Current->Events.push_back(copy);
    if (Current->OnEvent) Current->OnEvent(copy);
}

void HostTest::Record(const std::string &plugin) {
    auto setSink = Export<RecorderSetSinkFn>(plugin, "Recorder_SetSink");
    ASSERT_NE(setSink, nullptr);
    setSink(&HostTest::Sink);
}

void HostTest::Click(const std::string &shortName) {
    for (QAction *item : Form->pluginsMenu()->actions()) {
        if (item->property("shortName").toByteArray().toStdString() == shortName) {
            item->trigger();
            return;
        }
    }
    FAIL() << "no item for " << shortName << " in the Plugins menu";
}

QStringList HostTest::PluginMenuCaptions() const {
    QStringList captions;
    for (QAction *item : Form->pluginsMenu()->actions()) captions << item->text();
    return captions;
}

void HostTest::Send(TPluginInfo *info, uint8_t kind, const char *text) {
    info->PluginMessage->Kind = kind;
    if (kind == amLog) info->PluginMessage->Text = text;
    if (kind == amStatus) info->PluginMessage->StatusText = text;
    if (kind == amProgress) info->PluginMessage->ProgressText = text;
    info->Callback(info);
}

std::vector<uint8_t> HostTest::KindsOf(const std::string &plugin) const {
    std::vector<uint8_t> kinds;
    for (const TEvent &event : Events) {
        if (plugin.empty() || event.Plugin == plugin) kinds.push_back(event.Kind);
    }
    return kinds;
}

bool HostTest::WaitFor(const std::function<bool()> &cond, int ms) {
    for (int waited = 0; waited < ms; waited += 5) {
        if (cond()) return true;
        QTest::qWait(5);
    }
    return cond();
}

QString HostTest::WriteFile(const QString &name, const std::string &bytes) const {
    const QString path = Folder->filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    file.write(bytes.data(), qint64(bytes.size()));
    return path;
}

std::string HostTest::ReadFile(const QString &name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return std::string();
    return file.readAll().toStdString();
}

std::string HostTest::StatusText() const { return Form->statusText().toStdString(); }

std::string HostTest::ProgressText() const { return Form->progressText().toStdString(); }

QAction *HostTest::Action(const char *objectName) const {
    QAction *action = Form->findChild<QAction *>(objectName);
    EXPECT_NE(action, nullptr) << objectName;
    return action;
}

void HostTest::Trigger(const char *objectName) const {
    if (QAction *action = Action(objectName)) action->trigger();
}

bool HostTest::Enabled(const char *objectName) const {
    QAction *action = Action(objectName);
    return action != nullptr && action->isEnabled();
}

QMenu *HostTest::Menu(const char *objectName) const {
    QMenu *menu = Form->findChild<QMenu *>(objectName);
    EXPECT_NE(menu, nullptr) << objectName;
    return menu;
}
