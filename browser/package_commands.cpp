// The browser's package editing: new packages, pictures imported or dropped,
// textures removed and renamed, packages saved, and the question about
// unsaved changes. Every change and refusal is the writer's
// (packages/texture_package.h); this side asks, shows and keeps the marks.
#include "plugin_swatchery_form.h"

#include "browser_text.h"
#include "command_scopes.h"
#include "draw_grid.h"
#include "edited_package.h"
#include "modal_seam.h"
#include "package_list.h"
#include "plugin_channel.h"

#include "include_utpackage_utx.h"
#include "texture_package.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace {

const QString kPackageFilter = QStringLiteral("Texture packages (*.utx)");
const QString kPictureFilter = QStringLiteral("Pictures (*.png *.bmp *.pcx *.jpg *.jpeg *.tga)");
const QString kWindowTitle = QStringLiteral("Package Browser");

} // namespace

int TForm_Swatchery::EditTargetRow() const {
    if (ListBox_Packages->SelCount() != 1) return -1;
    const int row = ListBox_Packages->row(ListBox_Packages->selectedItems().first());
    return ListBox_Packages->IsFailed(row) ? -1 : row;
}

EditedPackage *TForm_Swatchery::EditOf(int row) {
    if (EditedPackage *edit = ListBox_Packages->EditAt(row)) return edit;
    std::string error;
    std::unique_ptr<EditedPackage> edit = editPackageFile(ListBox_Packages->PathAt(row), error);
    if (!edit) {
        ShowEditProblem(error);
        return nullptr;
    }
    ListBox_Packages->SetEdit(row, std::move(edit));
    return ListBox_Packages->EditAt(row);
}

int TForm_Swatchery::AddNewPackage(std::unique_ptr<EditedPackage> edit) {
    // "Untitled.utx", else the first free "UntitledN.utx".
    QString name = QStringLiteral("Untitled.utx");
    for (int n = 2;; ++n) {
        bool taken = false;
        for (int row = 0; row < ListBox_Packages->count() && !taken; ++row)
            taken = ListBox_Packages->PathAt(row).isEmpty() &&
                    PathText(ListBox_Packages->PackageAt(row)->FileName).compare(name, Qt::CaseInsensitive) == 0;
        if (!taken) break;
        name = QStringLiteral("Untitled%1.utx").arg(n);
    }
    edit->Changed = true; // never saved
    std::unique_ptr<pkg::TPackageUTX> reader = readerOfEdit(*edit, name);
    int row = -1;
    {
        const QSignalBlocker quiet(ListBox_Packages);
        ListBox_Packages->clearSelection();
        QListWidgetItem *item = ListBox_Packages->AddPackage(std::move(reader), QString(), name);
        row = ListBox_Packages->row(item);
        ListBox_Packages->SetEdit(row, std::move(edit));
        item->setSelected(true);
    }
    FitPackageList();
    onClick_ListBox_Packages();
    UpdateTitle();
    return row;
}

void TForm_Swatchery::ShowEdit(int row) {
    EditedPackage *edit = ListBox_Packages->EditAt(row);
    if (!edit) return;
    const QString name = edit->Path.isEmpty() ? PathText(ListBox_Packages->PackageAt(row)->FileName) : edit->Path;
    ListBox_Packages->ReplacePackage(row, readerOfEdit(*edit, name));
    ListBox_Packages->ShowChanged(row);
    if (ListBox_Packages->item(row)->isSelected()) {
        ListTextures();
        RebuildGrid(true);
    }
    UpdateTitle();
    UpdateEditActions();
}

void TForm_Swatchery::AddImages(const QStringList &files) {
    RunCommand([this, &files] {
        std::string error;
        const int row = EditTargetRow();
        if (row < 0) {
            auto edit = std::make_unique<EditedPackage>();
            edit->File = pkg::newTexturePackage();
            if (!importImages(*edit, files, error)) return ShowEditProblem(error);
            AddNewPackage(std::move(edit));
            return;
        }
        EditedPackage *edit = EditOf(row);
        if (!edit) return;
        {
            TWaitCursor wait;
            if (!importImages(*edit, files, error)) return ShowEditProblem(error);
        }
        ShowEdit(row);
    });
}

void TForm_Swatchery::onExecuteAction_NewPackage() {
    RunCommand([this] {
        auto edit = std::make_unique<EditedPackage>();
        edit->File = pkg::newTexturePackage();
        AddNewPackage(std::move(edit));
    });
}

void TForm_Swatchery::onExecuteAction_ImportImages() {
    QFileDialog chooser(this, QStringLiteral("Import images"), CurrentDirectory_, kPictureFilter);
    chooser.setObjectName(QStringLiteral("ImportImagesDialog"));
    chooser.setFileMode(QFileDialog::ExistingFiles);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    if (swatchery::ShowModal(chooser) != QDialog::Accepted) return;
    const QStringList files = chooser.selectedFiles();
    if (!files.isEmpty()) AddImages(files);
}

bool TForm_Swatchery::CurrentTextureRow(int &row, std::string &name) const {
    int local = 0;
    const pkg::TPackageUTX *package = PackageOfTexture(CurrentTexture_, local);
    if (!package) return false;
    row = ListBox_Packages->RowOf(package);
    name = package->Name_Get(package->Textures[size_t(local)]->ObjectName);
    return true;
}

void TForm_Swatchery::onExecuteAction_RemoveTexture() {
    RunCommand([this] {
        int row = -1;
        std::string name;
        if (!CurrentTextureRow(row, name)) return;
        EditedPackage *edit = EditOf(row);
        if (!edit) return;
        std::string error;
        if (!pkg::removeTexture(edit->File, name, error)) return ShowEditProblem(error);
        edit->Changed = true;
        ShowEdit(row);
    });
}

void TForm_Swatchery::onExecuteAction_RenameTexture() {
    RunCommand([this] {
        int row = -1;
        std::string name;
        if (!CurrentTextureRow(row, name)) return;
        QInputDialog ask(this);
        ask.setObjectName(QStringLiteral("RenameTextureDialog"));
        ask.setWindowTitle(QStringLiteral("Rename texture"));
        ask.setLabelText(QStringLiteral("New name for %1:").arg(corvane::screenText(name)));
        ask.setTextValue(corvane::screenText(name));
        if (swatchery::ShowModal(ask) != QDialog::Accepted) return;
        // The name as typed: the writer says why one it cannot hold is refused.
        const std::string wanted = ask.textValue().toStdString();
        if (wanted == name) return;
        EditedPackage *edit = EditOf(row);
        if (!edit) return;
        std::string error;
        if (!pkg::renameTexture(edit->File, name, wanted, nullptr, error)) return ShowEditProblem(error);
        edit->Changed = true;
        ShowEdit(row);
    });
}

bool TForm_Swatchery::SavePackageRow(int row, bool askWhere) {
    EditedPackage *edit = EditOf(row);
    if (!edit) return false;
    QString target = edit->Path;
    if (askWhere || target.isEmpty()) {
        // A new package is offered in the folder the list was read from.
        const QString offered = !target.isEmpty() ? target
                                : QDir(CurrentDirectory_.isEmpty() ? QDir::currentPath() : CurrentDirectory_)
                                      .filePath(PathText(ListBox_Packages->PackageAt(row)->FileName));
        QFileDialog chooser(this, QStringLiteral("Save package as"), QFileInfo(offered).path(), kPackageFilter);
        chooser.setObjectName(QStringLiteral("SavePackageDialog"));
        chooser.setAcceptMode(QFileDialog::AcceptSave);
        chooser.setFileMode(QFileDialog::AnyFile);
        chooser.setDefaultSuffix(QStringLiteral("utx"));
        // Replacing another file is asked below, through the same seam as
        // every question.
        chooser.setOption(QFileDialog::DontConfirmOverwrite, true);
        chooser.selectFile(QFileInfo(offered).fileName());
        if (swatchery::ShowModal(chooser) != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return false;
        target = chooser.selectedFiles().first();
        if (target != edit->Path && QFileInfo::exists(target)) {
            QMessageBox replace(QMessageBox::Question, QStringLiteral("Save package"),
                                QStringLiteral("%1 exists already. Replace it?").arg(QDir::toNativeSeparators(target)),
                                QMessageBox::Yes | QMessageBox::No, this);
            replace.setObjectName(QStringLiteral("MessageBox_ReplacePackage"));
            if (swatchery::ShowModal(replace) != QMessageBox::Yes) return false;
        }
    }
    std::string error;
    {
        TWaitCursor wait;
        if (!savePackage(*edit, target, error)) {
            ShowEditProblem(error);
            return false;
        }
    }
    if (ListBox_Packages->PathAt(row) != target) {
        const QSignalBlocker quiet(ListBox_Packages);
        row = ListBox_Packages->Relocate(row, target, QFileInfo(target).fileName());
    }
    ShowEdit(row);
    corvane::plugin::status("Saved " + corvane::fileNameBytes(target));
    return true;
}

void TForm_Swatchery::onExecuteAction_SavePackage() {
    RunCommand([this] {
        if (const int row = EditTargetRow(); row >= 0) SavePackageRow(row, false);
    });
}

void TForm_Swatchery::onExecuteAction_SavePackageAs() {
    RunCommand([this] {
        if (const int row = EditTargetRow(); row >= 0) SavePackageRow(row, true);
    });
}

bool TForm_Swatchery::SettleUnsavedPackages() {
    QStringList names;
    for (int row = 0; row < ListBox_Packages->count(); ++row) {
        const EditedPackage *edit = ListBox_Packages->EditAt(row);
        if (edit && edit->Changed) names << PathText(ListBox_Packages->PackageAt(row)->FileName);
    }
    if (names.isEmpty()) return true;
    QMessageBox ask(QMessageBox::Question, kWindowTitle,
                    QStringLiteral("Save the changes to %1?").arg(names.join(QStringLiteral(", "))),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    ask.setObjectName(QStringLiteral("MessageBox_UnsavedPackages"));
    ask.setDefaultButton(QMessageBox::Save);
    const int answer = swatchery::ShowModal(ask);
    if (answer == QMessageBox::Discard) return true;
    if (answer != QMessageBox::Save) return false;
    // Rows move when a new package is saved under its name: look each up again.
    for (int row = 0; row < ListBox_Packages->count(); ++row) {
        const EditedPackage *edit = ListBox_Packages->EditAt(row);
        if (!edit || !edit->Changed) continue;
        if (!SavePackageRow(row, false)) return false;
        row = -1; // from the top: the saved row may have moved
    }
    return true;
}

void TForm_Swatchery::closeEvent(QCloseEvent *event) {
    bool settled = false;
    RunCommand([this, &settled] { settled = SettleUnsavedPackages(); });
    if (!settled) {
        event->ignore();
        return;
    }
    corvane::PluginSubWindow::closeEvent(event);
}

void TForm_Swatchery::ShowEditProblem(const std::string &reason) {
    corvane::plugin::status("Package not changed: " + reason);
    QMessageBox problem(QMessageBox::Warning, QStringLiteral("Package"), corvane::screenText(reason), QMessageBox::Ok,
                        this);
    problem.setObjectName(QStringLiteral("MessageBox_PackageProblem"));
    swatchery::ShowModal(problem);
}

void TForm_Swatchery::UpdateEditActions() {
    const int row = EditTargetRow();
    const EditedPackage *edit = row >= 0 ? ListBox_Packages->EditAt(row) : nullptr;
    int local = 0;
    const bool texture = PackageOfTexture(CurrentTexture_, local) != nullptr;
    Action_NewPackage->setEnabled(true);
    Action_ImportImages->setEnabled(true); // without a target it makes a new package
    Action_SavePackage->setEnabled(edit && edit->Changed);
    Action_SavePackageAs->setEnabled(row >= 0);
    Action_RemoveTexture->setEnabled(texture);
    Action_RenameTexture->setEnabled(texture);
}

void TForm_Swatchery::UpdateTitle() {
    bool changed = false;
    for (int row = 0; row < ListBox_Packages->count() && !changed; ++row) {
        const EditedPackage *edit = ListBox_Packages->EditAt(row);
        changed = edit && edit->Changed;
    }
    setWindowTitle(changed ? kWindowTitle + QStringLiteral(" *") : kWindowTitle);
}
