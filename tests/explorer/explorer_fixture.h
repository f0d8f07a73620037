// Starts the real host with the real explorer plug-in (and the witness test
// plug-in) in a folder of their own (plugin_host_fixture.h) and looks into
// the explorer's window.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QMdiSubWindow>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "main.h"
#include "plugin_host_fixture.h"
#include "witness_api.h"
#include "writer.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeView;

namespace explorer_test {

class ExplorerTest : public plugin_host_test::PluginHostTest {
protected:
    void SetUp() override;
    void TearDown() override;

    void PickExplorer() { Pick(QStringLiteral("T3D Explorer")); }

    // The explorer window, or null when it does not exist (any more).
    QMdiSubWindow *Window() const;
    int WindowCount() const;
    template <typename T> T *Child(const char *name) const {
        QMdiSubWindow *window = Window();
        T *child = window != nullptr ? window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QTreeView *View() const;
    QAbstractItemModel *Model() const;
    QLineEdit *Filter() const;
    QPlainTextEdit *Details() const;
    QPlainTextEdit *LogPane() const;
    QString LabelText(const char *name) const;

    // What the host's writer writes for node.
    std::string Written(const TTreeNodeT3D *node) const { return Host->document().written(node); }
    // The row a node should have: the type word and the Class and Name
    // pairs for blocks, the writer's line for everything else.
    // Bytes shown as the host shows them (UTF-8, else Latin-1).
    QString ExpectedRow(const TTreeNodeT3D *node) const;
    // The row of node in the view (expanding what leads to it), found by
    // walking the model by the rows' texts; invalid when not shown.
    QModelIndex RowOf(const TTreeNodeT3D *node) const;
    // Display texts of the rows under parent.
    QStringList Rows(const QModelIndex &parent) const;
    // Makes the row current as a click would.
    void Choose(const QModelIndex &index);
    // Types a filter and waits for it to apply.
    void SetFilter(const QString &text);
    // The first direct child of parent (the root when null) whose row text is text.
    const TTreeNodeT3D *FindChild(const TTreeNodeT3D *parent, const QString &text) const;

    // Starts the witness and routes its messages to OnWitness.
    void StartWitness();
    TPluginInfo *WitnessInfo() const;
    static void Send(TPluginInfo *info, uint8_t kind);

    static std::string ReadFile(const QString &path);

    struct TWitnessEvent {
        uint8_t Kind;
        const TTreeNodeT3D *Selected;
    };
    std::vector<TWitnessEvent> WitnessEvents;
    std::function<void(uint8_t kind)> OnWitness;

private:
    static void WitnessCallback(uint8_t kind, TPluginInfo *info);
    static ExplorerTest *Current;
    std::vector<void *> Libraries;
};

// Display text of the row.
QString RowText(const QModelIndex &index);

} // namespace explorer_test
