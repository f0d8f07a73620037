#include "explorer_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "log_pane.h"
#include "node_text.h"
#include "plugin_channel.h"
#include "plugin_window.h"
#include "presentation.h"
#include "qt_text.h"
#include "tree_model.h"

using corvane::screenText;

namespace {

// The details pane shows this much of a node's text; the save writes it all.
constexpr size_t kDetailsLimit = 256 * 1024;
// Rows the filter opens at most to show its matches; more would cost the
// moment that lazy rows save.
constexpr int kFilterExpandLimit = 2000;
// Pause in typing before the filter runs.
constexpr int kFilterDelayMs = 250;

QString Number(int value) { return QLocale(QLocale::English).toString(value); }

QFont FixedFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1.0));
    return font;
}

// Where node sits: "Map › Actor [Light3] › Location".
QString PathOf(const TParseTreeT3D &tree, const TTreeNodeT3D *node) {
    QStringList steps;
    for (const TTreeNodeT3D *up = node; up != nullptr && steps.size() < 512; up = up->Parent) {
        QString step = screenText(explorer::SlotText(tree, up->NameIndex));
        if (up->Kind == nkBlock) {
            if (const TTreeNodeT3D *name = explorer::ChildNamed(tree, up, "Name"))
                step += QStringLiteral(" [%1]").arg(screenText(explorer::ValueText(tree, name)));
        }
        steps.prepend(step);
    }
    return steps.join(QStringLiteral(" \u203A "));
}

// A block's direct content, counted: "3 pairs, 2 blocks".
QString ContentOf(const TTreeNodeT3D *node) {
    int pairs = 0, blocks = 0;
    for (const TTreeNodeT3D *child = node->FirstChild; child != nullptr; child = child->Next)
        ++(child->Kind == nkBlock ? blocks : pairs);
    QStringList parts;
    parts << QStringLiteral("%1 %2").arg(Number(pairs), pairs == 1 ? "pair" : "pairs");
    if (blocks > 0) parts << QStringLiteral("%1 %2").arg(Number(blocks), blocks == 1 ? "block" : "blocks");
    return parts.join(QStringLiteral(", "));
}

QLabel *DetailLabel(const char *name) {
    auto *label = new QLabel;
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setTextFormat(Qt::PlainText);
    // Long values are clipped rather than widening the pane.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

TForm_Explorer::TForm_Explorer(QWidget *parent)
    : corvane::PluginSubWindow(parent, "Form_Explorer", "T3D Explorer", &corvane::plugin::requestRelease) {
    Model = new explorer::TDocumentModel(this);
    Model->setObjectName("Model_Document");
    createActions();
    createControls();
    createDetails();
    createLayout();
    updateCount();
    showDetails(nullptr);
}

TForm_Explorer::~TForm_Explorer() {
    // The host may be tearing down its document right after us; let go of it first.
    Model->Detach();
}

void TForm_Explorer::createActions() {
    Action_SaveSelected = new QAction("&Save selected...", this);
    Action_SaveSelected->setObjectName("Action_SaveSelected");
    Action_SaveSelected->setToolTip("Write the chosen node alone to a T3D file");
    Action_SaveSelected->setEnabled(false);
    connect(Action_SaveSelected, &QAction::triggered, this, &TForm_Explorer::onExecuteAction_SaveSelected);

    Action_CopyText = new QAction("&Copy as T3D text", this);
    Action_CopyText->setObjectName("Action_CopyText");
    Action_CopyText->setShortcut(QKeySequence::Copy);
    Action_CopyText->setShortcutContext(Qt::WidgetShortcut);
    Action_CopyText->setEnabled(false);
    connect(Action_CopyText, &QAction::triggered, this, &TForm_Explorer::onExecuteAction_CopyText);

    Action_FocusFilter = new QAction("&Filter", this);
    Action_FocusFilter->setObjectName("Action_FocusFilter");
    Action_FocusFilter->setShortcut(QKeySequence::Find);
    Action_FocusFilter->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(Action_FocusFilter);
}

void TForm_Explorer::createControls() {
    Edit_Filter = new QLineEdit;
    Edit_Filter->setObjectName("Edit_Filter");
    Edit_Filter->setPlaceholderText("Filter blocks by type, Class or Name (Ctrl+F)");
    Edit_Filter->setClearButtonEnabled(true);
    Edit_Filter->installEventFilter(this);
    connect(Edit_Filter, &QLineEdit::textChanged, this, &TForm_Explorer::onChangeEdit_Filter);
    connect(Edit_Filter, &QLineEdit::returnPressed, this, &TForm_Explorer::onApplyFilter);
    connect(Action_FocusFilter, &QAction::triggered, Edit_Filter, [this] {
        Edit_Filter->setFocus(Qt::ShortcutFocusReason);
        Edit_Filter->selectAll();
    });

    Timer_Filter = new QTimer(this);
    Timer_Filter->setObjectName("Timer_Filter");
    Timer_Filter->setSingleShot(true);
    Timer_Filter->setInterval(kFilterDelayMs);
    connect(Timer_Filter, &QTimer::timeout, this, &TForm_Explorer::onApplyFilter);

    Label_Count = new QLabel;
    Label_Count->setObjectName("Label_Count");
    Label_Count->setForegroundRole(QPalette::PlaceholderText);

    Button_SaveSelected = new QPushButton(Action_SaveSelected->text());
    Button_SaveSelected->setObjectName("Button_SaveSelected");
    Button_SaveSelected->setToolTip(Action_SaveSelected->toolTip());
    Button_SaveSelected->setEnabled(false);
    connect(Button_SaveSelected, &QPushButton::clicked, Action_SaveSelected, &QAction::trigger);
    connect(Action_SaveSelected, &QAction::changed, Button_SaveSelected,
            [this] { Button_SaveSelected->setEnabled(Action_SaveSelected->isEnabled()); });

    TreeView_Document = new QTreeView;
    TreeView_Document->setObjectName("TreeView_Document");
    TreeView_Document->setHeaderHidden(true);
    // Every row is one line: the view can place 100,000 rows without measuring them.
    TreeView_Document->setUniformRowHeights(true);
    TreeView_Document->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView_Document->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView_Document->setIconSize(QSize(16, 16));
    TreeView_Document->setIndentation(16);
    TreeView_Document->setAlternatingRowColors(true);
    TreeView_Document->setItemDelegate(new explorer::TRowDelegate(TreeView_Document));
    TreeView_Document->setModel(Model);
    TreeView_Document->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeView_Document->addAction(Action_CopyText);
    connect(TreeView_Document, &QWidget::customContextMenuRequested, this, &TForm_Explorer::onContextMenuTreeView_Document);
    connect(TreeView_Document->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TForm_Explorer::onChangeCurrentRow);
}

void TForm_Explorer::createDetails() {
    Panel_Details = new QWidget;
    Panel_Details->setObjectName("Panel_Details");
    Label_Kind = DetailLabel("Label_Kind");
    Label_Name = DetailLabel("Label_Name");
    Label_Value = DetailLabel("Label_Value");
    Label_Path = DetailLabel("Label_Path");
    QFont bold = Label_Name->font();
    bold.setBold(true);
    Label_Name->setFont(bold);

    Text_Details = new QPlainTextEdit;
    Text_Details->setObjectName("Text_Details");
    Text_Details->setReadOnly(true);
    Text_Details->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text_Details->setUndoRedoEnabled(false);
    Text_Details->setFont(FixedFont());

    auto *form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(2);
    form->addRow("Kind", Label_Kind);
    form->addRow("Name", Label_Name);
    form->addRow("Value", Label_Value);
    form->addRow("Path", Label_Path);

    auto *caption = new QLabel(explorer::kWrittenTextCaption);
    caption->setObjectName("Label_WrittenCaption");
    caption->setForegroundRole(QPalette::PlaceholderText);

    auto *layout = new QVBoxLayout(Panel_Details);
    layout->setContentsMargins(6, 2, 2, 2);
    layout->setSpacing(4);
    layout->addLayout(form);
    layout->addWidget(caption);
    layout->addWidget(Text_Details, 1);
}

void TForm_Explorer::createLayout() {
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(Edit_Filter, 1);
    top->addWidget(Label_Count);
    top->addSpacing(8);
    top->addWidget(Button_SaveSelected);

    Splitter_Panes = new QSplitter(Qt::Horizontal);
    Splitter_Panes->setObjectName("Splitter_Panes");
    Splitter_Panes->addWidget(TreeView_Document);
    Splitter_Panes->addWidget(Panel_Details);
    Splitter_Panes->setStretchFactor(0, 3);
    Splitter_Panes->setStretchFactor(1, 2);
    Splitter_Panes->setChildrenCollapsible(false);

    Text_Log = new explorer::TLogPane;
    Text_Log->setObjectName("Text_Log");
    auto *logPanel = new QWidget;
    logPanel->setObjectName("Panel_Log");
    auto *logCaption = new QLabel("Log");
    logCaption->setObjectName("Label_LogCaption");
    logCaption->setForegroundRole(QPalette::PlaceholderText);
    auto *logLayout = new QVBoxLayout(logPanel);
    logLayout->setContentsMargins(0, 2, 0, 0);
    logLayout->setSpacing(2);
    logLayout->addWidget(logCaption);
    logLayout->addWidget(Text_Log, 1);

    Splitter_Log = new QSplitter(Qt::Vertical);
    Splitter_Log->setObjectName("Splitter_Log");
    Splitter_Log->addWidget(Splitter_Panes);
    Splitter_Log->addWidget(logPanel);
    Splitter_Log->setStretchFactor(0, 3);
    Splitter_Log->setStretchFactor(1, 1);
    Splitter_Log->setChildrenCollapsible(false);

    auto *body = new QWidget;
    body->setObjectName("Panel_Explorer");
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addWidget(Splitter_Log, 1);
    setWidget(body);
}

void TForm_Explorer::ShowAsChildOf(QMdiArea *area) {
    const QSize size = corvane::childWindowSize(area, QSize(820, 600));
    if (area != nullptr) area->addSubWindow(this);
    resize(size);
    // Document and details side by side, the log a strip below them.
    Splitter_Panes->setSizes({size.width() * 3 / 5, size.width() * 2 / 5});
    Splitter_Log->setSizes({size.height() * 7 / 10, size.height() * 3 / 10});
    show();
    if (area != nullptr) area->setActiveSubWindow(this);
}

void TForm_Explorer::ShowLog(const char *logText) { Text_Log->ShowWholeLog(logText); }

void TForm_Explorer::onLog(const char *line) {
    // Lines arrive while the host rebuilds the tree; the first one after it
    // cleared the tree ("Loading file ...") is the moment to let go of it.
    dropStaleDocument();
    Text_Log->AppendEntry(line);
}

void TForm_Explorer::onClearLog() { Text_Log->ClearLog(); }

void TForm_Explorer::onT3DModified() {
    Syncing = true;
    Model->Attach(corvane::plugin::document());
    // A reset clears the view's current row without a signal.
    showDetails(nullptr);
    expandForView();
    updateCount();
    showSelected();
    Syncing = false;
}

void TForm_Explorer::onT3DSelected() {
    dropStaleDocument();
    const TParseTreeT3D *tree = corvane::plugin::document();
    if (tree != nullptr && tree->Selected == currentNode()) return;
    Syncing = true;
    showSelected();
    Syncing = false;
}

void TForm_Explorer::dropStaleDocument() {
    if (Model->Tree() == nullptr || Model->Valid()) return;
    Syncing = true;
    Model->Detach();
    showDetails(nullptr);
    updateCount();
    Syncing = false;
}

const TTreeNodeT3D *TForm_Explorer::currentNode() const { return Model->NodeAt(TreeView_Document->currentIndex()); }

void TForm_Explorer::expandForView() {
    const QModelIndex root = Model->index(0, 0);
    if (root.isValid()) TreeView_Document->expand(root);
    for (const QModelIndex &index : Model->FilterPath(kFilterExpandLimit)) TreeView_Document->expand(index);
}

void TForm_Explorer::showSelected() {
    const TParseTreeT3D *tree = corvane::plugin::document();
    const TTreeNodeT3D *selected = tree != nullptr ? tree->Selected : nullptr;
    const QModelIndex index = Model->IndexOf(selected);
    if (!index.isValid()) {
        TreeView_Document->selectionModel()->clear();
        TreeView_Document->setCurrentIndex(QModelIndex());
        return;
    }
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) TreeView_Document->expand(up);
    TreeView_Document->setCurrentIndex(index);
    TreeView_Document->scrollTo(index);
}

void TForm_Explorer::updateCount() {
    if (Model->Tree() == nullptr || Model->NodeCount() == 0) {
        Label_Count->setText("No document");
        return;
    }
    if (Model->Filtering()) {
        // What the count says is what the tree shows.
        const int shown = Model->ShownMatchCount();
        QString text = QString("%1 of %2 blocks match").arg(Number(shown), Number(Model->BlockCount()));
        if (Model->MatchCount() > shown)
            text += QString(" (%1 more inside rows not opened)").arg(Number(Model->MatchCount() - shown));
        Label_Count->setText(text);
    }
    else
        Label_Count->setText(QString("%1 nodes, %2 blocks").arg(Number(Model->NodeCount()), Number(Model->BlockCount())));
}

void TForm_Explorer::showDetails(const TTreeNodeT3D *node) {
    const TParseTreeT3D *tree = Model->Tree();
    Action_SaveSelected->setEnabled(node != nullptr);
    Action_CopyText->setEnabled(node != nullptr);
    if (node == nullptr || tree == nullptr) {
        for (QLabel *label : {Label_Kind, Label_Name, Label_Value, Label_Path}) {
            label->clear();
            label->setToolTip(QString());
        }
        Text_Details->setPlainText(tree != nullptr && tree->Root != nullptr ? "Choose a node to see its text." : "");
        return;
    }
    Label_Kind->setText(screenText(explorer::KindName(node->Kind)));
    Label_Name->setText(screenText(explorer::SlotText(*tree, node->NameIndex)));
    const QString value = node->Kind == nkBlock ? ContentOf(node) : screenText(explorer::ValueText(*tree, node));
    Label_Value->setText(value);
    Label_Value->setToolTip(value);
    const QString path = PathOf(*tree, node);
    Label_Path->setText(path);
    Label_Path->setToolTip(path);

    const explorer::TWrittenText written = explorer::WrittenText(*tree, node, kDetailsLimit);
    QString text = screenText(written.Text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QChar('\n'))) text.chop(1);
    if (written.Cut) text += QStringLiteral("\n\u2026 (shown in part; \"Save selected...\" writes all of it)");
    Text_Details->setPlainText(text);
}

void TForm_Explorer::onChangeEdit_Filter() { Timer_Filter->start(); }

void TForm_Explorer::onApplyFilter() {
    Timer_Filter->stop();
    dropStaleDocument();
    Syncing = true;
    Model->SetFilter(Edit_Filter->text().trimmed());
    showDetails(nullptr);
    expandForView();
    updateCount();
    showSelected();
    Syncing = false;
}

void TForm_Explorer::onChangeCurrentRow() {
    const TTreeNodeT3D *node = currentNode();
    showDetails(node);
    if (Syncing || node == nullptr) return;
    TParseTreeT3D *tree = corvane::plugin::document();
    if (tree == nullptr) return;
    // The selection lives in the host's tree; the message only says it moved.
    tree->Selected = const_cast<TTreeNodeT3D *>(node);
    corvane::plugin::send(amT3DSelected);
}

void TForm_Explorer::onExecuteAction_SaveSelected() {
    const TTreeNodeT3D *node = currentNode();
    TParseTreeT3D *tree = corvane::plugin::document();
    if (node == nullptr || tree == nullptr) return;
    tree->Selected = const_cast<TTreeNodeT3D *>(node);
    // The host asks for the file and writes it; nothing of this window is
    // touched afterwards, since its dialog may run a release meanwhile.
    corvane::plugin::send(amT3DSaveSelected);
}

void TForm_Explorer::onExecuteAction_CopyText() {
    const TTreeNodeT3D *node = currentNode();
    if (node == nullptr) return;
    QApplication::clipboard()->setText(screenText(explorer::WrittenText(*Model->Tree(), node).Text));
}

void TForm_Explorer::onContextMenuTreeView_Document(const QPoint &at) {
    const QModelIndex index = TreeView_Document->indexAt(at);
    if (!index.isValid()) return;
    TreeView_Document->setCurrentIndex(index);
    QMenu menu(this);
    menu.addAction(Action_SaveSelected);
    menu.addAction(Action_CopyText);
    menu.exec(TreeView_Document->viewport()->mapToGlobal(at));
}

bool TForm_Explorer::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Edit_Filter && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && !Edit_Filter->text().isEmpty()) {
        Edit_Filter->clear();
        onApplyFilter();
        return true;
    }
    return QMdiSubWindow::eventFilter(watched, event);
}
