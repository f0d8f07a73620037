// The export commands of the browser window: the format and folder
// questions and the four commands that write textures. Every call into the
// package exporter is made from this file.
#include "plugin_swatchery_form.h"

#include "browser_text.h"
#include "command_scopes.h"
#include "draw_grid.h"
#include "export_problems.h"
#include "package_list.h"
#include "plain_icon_provider.h"
#include "plugin_swatchery.h"
#include "plugin_swatchery_formfileformat.h"
#include "plugin_swatchery_formprefs.h"

#include "include_utpackage_utx.h"
#include "texture_export.h"

#include "folders.h"
#include "qt_text.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The export's directory chooser: a typed name that does not exist yet is
// accepted here and created by the caller after asking. Its entries get
// their icons and types from their status only (see TPlainIconProvider).
class TExportDirectoryDialog : public QFileDialog {
public:
    TExportDirectoryDialog(QWidget *parent, const QString &start)
        : QFileDialog(parent, QStringLiteral("Select export directory"), start) {
        setObjectName(QStringLiteral("ExportDirectoryDialog"));
        setOption(QFileDialog::DontUseNativeDialog, true);
        setIconProvider(&Icons_);
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, true);
        setAcceptMode(QFileDialog::AcceptOpen);
    }

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty() && !QFileInfo::exists(chosen.first())) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

private:
    TPlainIconProvider Icons_;
};

// "1 texture", "412 textures".
std::string Textures(size_t count) { return std::to_string(count) + (count == 1 ? " texture" : " textures"); }

// The nearest folder of path that exists: where a new folder would be made.
QString ExistingAncestor(QString path) {
    while (!path.isEmpty() && !QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).path();
        if (parent == path) break;
        path = parent;
    }
    return path;
}

// A folder the export may write into, or a start for the question: an
// existing folder, not on a pseudo file system, writable.
bool Usable(const QString &folder) {
    std::string ignored;
    return !folder.isEmpty() && corvane::isWritableFolder(corvane::fileNameBytes(folder), ignored);
}

} // namespace

bool TForm_Swatchery::ChooseExportTarget(uint8_t &format) {
    // The window lists the formats of the one format table; no choice gives 0.
    format = TForm_SwatcheryFileformat::formatOfResult(Form_SwatcheryFileformat->Execute());
    if (format == 0) return false;
    return ChooseExportDirectory(QStringLiteral("Textures"));
}

bool TForm_Swatchery::ChooseExportDirectory(const QString &what) {
    if (!ExportDirectory_.isEmpty() && !QFileInfo(ExportDirectory_).isDir()) ExportDirectory_.clear();
    // The preferred path of the preferences when one is set, else where the
    // last export went.
    const QString preferred = Form_SwatcheryPrefs->Edit_ExportPath->text();
    QString start = Usable(preferred) ? preferred : Usable(ExportDirectory_) ? ExportDirectory_ : QString();
    TExportDirectoryDialog chooser(this, start);
    if (swatchery::ShowModal(chooser) != QDialog::Accepted) return false;
    const QStringList chosen = chooser.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return false;
    const QString directory = QDir::cleanPath(chosen.first());

    // Only folders that hold ordinary files and may be written are taken:
    // a kernel folder such as /proc is refused before anything happens there.
    const bool exists = QFileInfo(directory).isDir();
    std::string refusal;
    if (!corvane::isWritableFolder(corvane::fileNameBytes(exists ? directory : ExistingAncestor(directory)), refusal)) {
        QMessageBox refuse(QMessageBox::Warning, QStringLiteral("Export"),
                           QStringLiteral("%1 cannot be exported to %2.\n\n%3")
                               .arg(what, QDir::toNativeSeparators(directory), PathText(refusal)),
                           QMessageBox::Ok, this);
        refuse.setObjectName(QStringLiteral("MessageBox_ExportFolderRefused"));
        swatchery::ShowModal(refuse);
        return false;
    }
    if (!exists) {
        QMessageBox ask(QMessageBox::Question, QStringLiteral("Confirm"),
                        QStringLiteral("The directory %1 does not exist. Create it?")
                            .arg(QDir::toNativeSeparators(directory)),
                        QMessageBox::Yes | QMessageBox::No, this);
        ask.setObjectName(QStringLiteral("MessageBox_CreateDirectory"));
        if (swatchery::ShowModal(ask) != QMessageBox::Yes) return false;
        if (!QDir().mkpath(directory))
            throw TCommandError("could not create directory " + corvane::fileNameBytes(directory));
    }
    ExportDirectory_ = directory;
    return true;
}

std::vector<TForm_Swatchery::TExportItem> TForm_Swatchery::SelectedTextures() const {
    const TGridRect s = DrawGrid_Thumbnails->Selection();
    const int cols = DrawGrid_Thumbnails->ColCount();
    std::vector<TExportItem> items;
    for (int col = s.Left; col <= s.Right; ++col) {
        for (int row = s.Top; row <= s.Bottom; ++row) {
            const int index = row * cols + col;
            if (index < 0 || index >= TextureTotal_ || !DrawGrid_Thumbnails->IsCellSelected(col, row)) continue;
            int local = 0;
            if (pkg::TPackageUTX *package = PackageOfTexture(index, local)) items.push_back({package, local});
        }
    }
    return items;
}

void TForm_Swatchery::ExportItems(const std::vector<TExportItem> &items, uint8_t format) {
    // One plan for the whole command: it decides each package's folder once,
    // so packages that share a file name never write into the same folder.
    std::vector<pkg::TPackageUTX *> packages;
    std::vector<std::string> paths;
    std::vector<pkg::ExportItem> planned;
    planned.reserve(items.size());
    for (const TExportItem &item : items) {
        auto known = std::find(packages.begin(), packages.end(), item.Package);
        if (known == packages.end()) {
            packages.push_back(item.Package);
            paths.push_back(item.Package->FullPath);
            known = packages.end() - 1;
        }
        planned.push_back({size_t(known - packages.begin()), item.Index});
    }
    const std::string directory = corvane::fileNameBytes(ExportDirectory_);
    pkg::ExportPlan plan(directory, {format, Form_SwatcheryPrefs->TrackBar->value(), pkg::FolderRule::OnePerPackage},
                         std::move(paths));

    std::vector<std::string> reasons; // of the textures not written, in order
    pkg::ExportTally tally;
    {
        TProgressScope progress("Exporting textures");
        const int total = static_cast<int>(planned.size());
        int done = 0;
        tally = pkg::exportTextures(
            plan, planned, [&packages](size_t package) { return packages[package]; },
            [&](const pkg::ExportItem &item, const pkg::ExportResult &result) {
                progress.Step("Exporting", ++done, total);
                if (result.written()) return;
                const pkg::TPackageUTX &package = *packages[item.package];
                const std::string reason = package.Texture_Caption(item.texture) + " in " + package.FileName + ": " +
                                           ReasonOr(result.reason, "not written");
                reasons.push_back(reason);
                // A write that ends the command is logged once, as the
                // command's error, below.
                if (!plan.cancelled()) swatchery::Warning("texture not exported, " + reason);
            });
    }
    const std::string stop = plan.stopReason();

    std::string summary = tally.written == items.size()
                              ? "Exported " + Textures(tally.written) + " to " + directory
                              : "Exported " + std::to_string(tally.written) + " of " + Textures(items.size()) +
                                    " to " + directory;
    if (tally.doNotDecode > 0)
        summary += "; " + std::to_string(tally.doNotDecode) + (tally.doNotDecode == 1 ? " does" : " do") + " not decode";
    const size_t unwritable = tally.cannotWrite - (stop.empty() ? 0 : 1);
    if (unwritable > 0) summary += "; " + std::to_string(unwritable) + " cannot be written";
    if (!stop.empty()) summary += "; writing stopped";
    swatchery::SendStatus(summary);
    swatchery::ShowExportProblems(this, summary, reasons);
    if (!stop.empty()) throw TCommandError(stop);
}

void TForm_Swatchery::onExecuteAction_ExportTexture() {
    RunCommand([this] {
        int local = 0;
        pkg::TPackageUTX *package = PackageOfTexture(CurrentTexture_, local);
        if (!package) {
            swatchery::SendStatus("Nothing to export: that cell holds no texture");
            return;
        }
        uint8_t format = 0;
        if (!ChooseExportTarget(format)) return;
        ExportItems({{package, local}}, format);
    });
}

void TForm_Swatchery::onExecuteAction_ExportTextures() {
    RunCommand([this] {
        const std::vector<TExportItem> items = SelectedTextures();
        if (items.empty()) {
            swatchery::SendStatus("Nothing to export: no texture is selected");
            return;
        }
        uint8_t format = 0;
        if (!ChooseExportTarget(format)) return;
        ExportItems(items, format);
    });
}

void TForm_Swatchery::onExecuteAction_ExportPackage() {
    RunCommand([this] {
        if (CurrentPackage_ < 0 || CurrentPackage_ >= ListBox_Packages->count()) return;
        {
            TWaitCursor wait;
            ListPackage(CurrentPackage_); // a row never selected has not been listed yet
        }
        pkg::TPackageUTX *package = ListBox_Packages->PackageAt(CurrentPackage_);
        std::vector<TExportItem> items;
        for (int32_t i = 0; i < package->TextureCount; ++i) items.push_back({package, i});
        if (items.empty()) {
            swatchery::SendStatus("Nothing to export: " + package->FileName + " holds no textures");
            return;
        }
        uint8_t format = 0;
        if (!ChooseExportTarget(format)) return;
        ExportItems(items, format);
    });
}

void TForm_Swatchery::onExecuteAction_ExportPackages() {
    RunCommand([this] {
        std::vector<TExportItem> items;
        for (int row = 0; row < ListBox_Packages->count(); ++row) {
            if (!ListBox_Packages->item(row)->isSelected()) continue;
            pkg::TPackageUTX *package = ListBox_Packages->PackageAt(row);
            for (int32_t i = 0; i < package->TextureCount; ++i) items.push_back({package, i});
        }
        if (items.empty()) {
            swatchery::SendStatus("Nothing to export: the selected packages hold no textures");
            return;
        }
        uint8_t format = 0;
        if (!ChooseExportTarget(format)) return;
        ExportItems(items, format);
    });
}
