// The browser's texture export: questions, one export plan per command,
// and the report of what was written.
#include "export_commands.h"

#include "browser_text.h"
#include "command_scopes.h"
#include "draw_grid.h"
#include "export_problems.h"
#include "plain_icon_provider.h"
#include "modal_seam.h"
#include "plugin_channel.h"

#include "include_utpackage_utx.h"
#include "texture_export.h"

#include "folders.h"
#include "qt_text.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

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

// The summary of the package library, as a sentence: "Exported 3 of 3 textures ...".
std::string Sentence(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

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

bool TextureExports::ChooseDirectory(const QString &what, QString &directoryChosen) {
    if (!Directory.isEmpty() && !QFileInfo(Directory).isDir()) Directory.clear();
    // The preferred path of the preferences when one is set, else where the
    // last export went.
    const QString preferred = Hooks.PreferredPath ? Hooks.PreferredPath() : QString();
    QString start = Usable(preferred) ? preferred : Usable(Directory) ? Directory : QString();
    TExportDirectoryDialog chooser(Hooks.Parent, start);
    if (swatchery::ShowModal(chooser) != QDialog::Accepted) return false;
    const QStringList chosen = chooser.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return false;
    const QString directory = QDir::cleanPath(chosen.first());

    // Only folders that hold ordinary files and may be written are taken:
    // a kernel folder such as /proc is refused before anything happens there.
    const bool exists = QFileInfo(directory).isDir();
    std::string refusal;
    if (!corvane::isWritableFolder(corvane::fileNameBytes(exists ? directory : ExistingAncestor(directory)), refusal)) {
        // The status bar must not keep an earlier export's success.
        corvane::plugin::status("Nothing exported: " + corvane::fileNameBytes(directory) + " cannot be written");
        QMessageBox refuse(QMessageBox::Warning, QStringLiteral("Export"),
                           QStringLiteral("%1 cannot be exported to %2.\n\n%3")
                               .arg(what, QDir::toNativeSeparators(directory), PathText(refusal)),
                           QMessageBox::Ok, Hooks.Parent);
        refuse.setObjectName(QStringLiteral("MessageBox_ExportFolderRefused"));
        swatchery::ShowModal(refuse);
        return false;
    }
    if (!exists) {
        QMessageBox ask(QMessageBox::Question, QStringLiteral("Confirm"),
                        QStringLiteral("The directory %1 does not exist. Create it?")
                            .arg(QDir::toNativeSeparators(directory)),
                        QMessageBox::Yes | QMessageBox::No, Hooks.Parent);
        ask.setObjectName(QStringLiteral("MessageBox_CreateDirectory"));
        if (swatchery::ShowModal(ask) != QMessageBox::Yes) return false;
        if (!QDir().mkpath(directory)) {
            const std::string failure = "could not create directory " + corvane::fileNameBytes(directory);
            corvane::plugin::status("Nothing exported: " + failure);
            throw TCommandError(failure);
        }
    }
    Directory = directory;
    directoryChosen = directory;
    return true;
}

std::vector<TextureRef> TexturesInSelection(const TDrawGrid &grid, int textureTotal,
                                            const std::function<pkg::TPackageUTX *(int index, int &local)> &packageOf) {
    const TGridRect s = grid.Selection();
    const int cols = grid.ColCount();
    std::vector<TextureRef> items;
    for (int col = s.Left; col <= s.Right; ++col) {
        for (int row = s.Top; row <= s.Bottom; ++row) {
            const int index = row * cols + col;
            if (index < 0 || index >= textureTotal || !grid.IsCellSelected(col, row)) continue;
            int local = 0;
            if (pkg::TPackageUTX *package = packageOf(index, local)) items.push_back({package, local});
        }
    }
    return items;
}

std::vector<TextureRef> TexturesOf(const std::vector<pkg::TPackageUTX *> &packages) {
    std::vector<TextureRef> items;
    for (pkg::TPackageUTX *package : packages)
        for (int32_t i = 0; i < package->TextureCount; ++i) items.push_back({package, i});
    return items;
}

void TextureExports::Export(const std::vector<TextureRef> &items, const std::string &nothing) {
    if (items.empty()) {
        corvane::plugin::status("Nothing to export: " + nothing);
        return;
    }
    const uint8_t format = Hooks.ChooseFormat ? Hooks.ChooseFormat() : 0;
    if (format == 0) return;
    QString folder;
    if (!ChooseDirectory(QStringLiteral("Textures"), folder)) return;

    // One plan for the whole command: it decides each package's folder once,
    // so packages that share a file name never write into the same folder.
    std::vector<pkg::TPackageUTX *> packages;
    std::vector<std::string> paths;
    std::vector<pkg::ExportItem> planned;
    planned.reserve(items.size());
    for (const TextureRef &item : items) {
        auto known = std::find(packages.begin(), packages.end(), item.Package);
        if (known == packages.end()) {
            packages.push_back(item.Package);
            paths.push_back(item.Package->FullPath);
            known = packages.end() - 1;
        }
        planned.push_back({size_t(known - packages.begin()), item.Index});
    }
    const std::string directory = corvane::fileNameBytes(folder);
    const int quality = Hooks.JpegQuality ? Hooks.JpegQuality() : pkg::kJpegQualityDefault;
    pkg::ExportPlan plan(directory, {format, quality, pkg::FolderRule::OnePerPackage}, std::move(paths));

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
                const std::string reason = package.Texture_Caption(item.index) + " in " + package.FileName + ": " +
                                           ReasonOr(result.reason, "not written");
                reasons.push_back(reason);
                // A write that ends the command is logged once, as the
                // command's error, below.
                if (!plan.cancelled()) corvane::plugin::warning("texture not exported, " + reason);
            });
    }
    const std::string stop = plan.stopReason();
    const std::string summary = Sentence(pkg::exportSummary(tally, pkg::kTextureNouns, directory));
    corvane::plugin::status(summary);
    swatchery::ShowExportProblems(Hooks.Parent, summary, reasons);
    if (!stop.empty()) throw TCommandError(stop);
}
