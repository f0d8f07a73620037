#include "explorer_fixture.h"
#include "qt_text.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>

#include <cstring>
#include <dlfcn.h>

namespace explorer_test {

ExplorerTest *ExplorerTest::Current = nullptr;

QString RowText(const QModelIndex &index) { return index.data().toString(); }

void ExplorerTest::SetUp() {
    Current = this;
    StartHost({{QStringLiteral(EXPLORER_PLUGIN_PATH), QStringLiteral("plugin_explorer.so")},
               {QStringLiteral(EXPLORER_WITNESS_PATH), QStringLiteral("witness.so")}},
              QSize(1180, 860));
}

void ExplorerTest::TearDown() {
    OnWitness = nullptr;
    PluginHostTest::TearDown();
    for (void *library : Libraries) dlclose(library);
    Current = nullptr;
}

QMdiSubWindow *ExplorerTest::Window() const {
    const QList<QMdiSubWindow *> windows = SubWindows("Form_Explorer");
    return windows.isEmpty() ? nullptr : windows.front();
}

int ExplorerTest::WindowCount() const { return int(SubWindows("Form_Explorer").size()); }

QTreeView *ExplorerTest::View() const { return Child<QTreeView>("TreeView_Document"); }
QAbstractItemModel *ExplorerTest::Model() const { return View()->model(); }
QLineEdit *ExplorerTest::Filter() const { return Child<QLineEdit>("Edit_Filter"); }
QPlainTextEdit *ExplorerTest::Details() const { return Child<QPlainTextEdit>("Text_Details"); }
QPlainTextEdit *ExplorerTest::LogPane() const { return Child<QPlainTextEdit>("Text_Log"); }
QString ExplorerTest::LabelText(const char *name) const {
    QLabel *label = Child<QLabel>(name);
    return label != nullptr ? label->text() : QString();
}

QString ExplorerTest::ExpectedRow(const TTreeNodeT3D *node) const {
    auto name = [this](int32_t slot) { return std::string(Tree().Name(slot)); };
    if (node->Kind == nkBlock) {
        std::string row = name(node->NameIndex);
        std::string summary;
        for (const char *pairName : {"Class", "Name"}) {
            for (const TTreeNodeT3D *child = node->FirstChild; child != nullptr; child = child->Next) {
                if (child->Kind == nkBlock || name(child->NameIndex) != pairName) continue;
                std::string line = Written(child);
                line.erase(line.find_last_not_of(" \r\n") + 1);
                summary += (summary.empty() ? "" : " ") + line;
                break;
            }
        }
        return corvane::screenText(summary.empty() ? row : row + "  " + summary);
    }
    std::string line = Written(node);
    line.erase(line.find_last_not_of(" \r\n") + 1);
    return corvane::screenText(line);
}

QModelIndex ExplorerTest::RowOf(const TTreeNodeT3D *node) const {
    std::vector<const TTreeNodeT3D *> chain;
    for (const TTreeNodeT3D *up = node; up != nullptr; up = up->Parent) chain.insert(chain.begin(), up);
    if (chain.empty() || chain.front() != Tree().Root) return {};
    QModelIndex index = Model()->index(0, 0);
    for (size_t step = 1; step < chain.size() && index.isValid(); ++step) {
        int row = 0;
        for (const TTreeNodeT3D *sibling = chain[step - 1]->FirstChild; sibling != chain[step]; sibling = sibling->Next)
            ++row;
        View()->expand(index);
        index = Model()->index(row, 0, index);
    }
    if (index.isValid() && RowText(index) != ExpectedRow(node)) return {};
    return index;
}

QStringList ExplorerTest::Rows(const QModelIndex &parent) const {
    QStringList rows;
    for (int row = 0; row < Model()->rowCount(parent); ++row) rows << Model()->index(row, 0, parent).data().toString();
    return rows;
}

void ExplorerTest::Choose(const QModelIndex &index) {
    ASSERT_TRUE(index.isValid());
    View()->setCurrentIndex(index);
}

void ExplorerTest::SetFilter(const QString &text) {
    QLineEdit *edit = Filter();
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

const TTreeNodeT3D *ExplorerTest::FindChild(const TTreeNodeT3D *parent, const QString &text) const {
    if (parent == nullptr) return Tree().Root;
    for (const TTreeNodeT3D *child = parent->FirstChild; child != nullptr; child = child->Next)
        if (ExpectedRow(child) == text) return child;
    ADD_FAILURE() << "no child " << text.toStdString();
    return nullptr;
}

void ExplorerTest::WitnessCallback(uint8_t kind, TPluginInfo *info) {
    if (Current == nullptr) return;
    const TTreeNodeT3D *selected = info != nullptr && info->ParseTree != nullptr ? info->ParseTree->Selected : nullptr;
    Current->WitnessEvents.push_back({kind, selected});
    if (Current->OnWitness) Current->OnWitness(kind);
}

void ExplorerTest::StartWitness() {
    void *library = dlopen((PluginFolder + "/witness.so").toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << "the host did not load the witness";
    Libraries.push_back(library);
    void *address = dlsym(library, WITNESS_SET_SINK_NAME);
    ASSERT_NE(address, nullptr);
    WitnessSetSinkFn setSink = nullptr;
    std::memcpy(&setSink, &address, sizeof setSink);
    setSink(&ExplorerTest::WitnessCallback);
    Pick(QStringLiteral("Witness"));
}

TPluginInfo *ExplorerTest::WitnessInfo() const {
    TPlugin *entry = Host->plugins().lookup("Witness");
    return entry != nullptr ? entry->Info : nullptr;
}

void ExplorerTest::Send(TPluginInfo *info, uint8_t kind) {
    ASSERT_NE(info, nullptr);
    info->PluginMessage->Kind = kind;
    info->Callback(info);
}

std::string ExplorerTest::ReadFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::string();
    return file.readAll().toStdString();
}

} // namespace explorer_test
