#include "gltf_export.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include "game_folder.h"
#include "gltf_writer.h"
#include "map_scene.h"
#include "qt_text.h"
#include "seams.h"

using corvane::fileNameBytes;
using corvane::screenText;

namespace {

const char kGameFolderKey[] = "export/gameFolder";
const char kGlbFilter[] = "glTF binary (*.glb)";
const char kGltfFilter[] = "glTF with its files beside (*.gltf)";

} // namespace

GltfExport::GltfExport(DocumentOwner::Window &window, TPrompts &prompts, QWidget *dialogParent, QSettings *settings,
                       QObject *parent)
    : QObject(parent), Host(window), Prompts(prompts), DialogParent(dialogParent), Settings(settings) {
    if (Settings != nullptr) GameFolder = fileNameBytes(Settings->value(kGameFolderKey).toString());
}

QFileDialog *GltfExport::folderDialog() {
    if (FolderDialogObject == nullptr) {
        FolderDialogObject = new QFileDialog(DialogParent, "The game folder (its Textures are searched)");
        FolderDialogObject->setObjectName("GameFolderDialog");
        FolderDialogObject->setFileMode(QFileDialog::Directory);
        FolderDialogObject->setOption(QFileDialog::ShowDirsOnly);
        FolderDialogObject->setAcceptMode(QFileDialog::AcceptOpen);
    }
    return FolderDialogObject;
}

QFileDialog *GltfExport::fileDialog() {
    if (FileDialogObject == nullptr) {
        FileDialogObject = new QFileDialog(DialogParent, "Export glTF");
        FileDialogObject->setObjectName("GltfExportDialog");
        FileDialogObject->setNameFilters({kGlbFilter, kGltfFilter});
        FileDialogObject->setAcceptMode(QFileDialog::AcceptSave);
        FileDialogObject->setFileMode(QFileDialog::AnyFile);
        FileDialogObject->setDefaultSuffix("glb");
        connect(FileDialogObject, &QFileDialog::filterSelected, FileDialogObject, [this](const QString &filter) {
            FileDialogObject->setDefaultSuffix(filter == kGltfFilter ? QString("gltf") : QString("glb"));
        });
    }
    return FileDialogObject;
}

void GltfExport::exportDocument(const DocumentOwner &document) {
    if (!document.isOpen()) return;
    // The game folder: the one kept; else the map's own (above its Maps
    // folder) when that has textures; else asked once, asked again when the
    // kept one has gone.
    scene::TextureSearch search;
    if (!GameFolder.empty() && QFileInfo(screenText(GameFolder)).isDir()) {
        search.gameFolder = GameFolder;
    } else if (!search.takeGameFolderOf(document.path()) || scene::texturesFolderOf(search.gameFolder).empty()) {
        const QString folder = Prompts.RunFileDialog(folderDialog());
        if (folder.isEmpty()) {
            Host.Error("glTF export cancelled: no game folder chosen");
            return;
        }
        GameFolder = fileNameBytes(folder);
        if (Settings != nullptr) Settings->setValue(kGameFolderKey, folder);
        search.gameFolder = GameFolder;
    }
    // Offered beside the document, named after it.
    QString offered = screenText(document.path());
    if (offered.isEmpty()) offered = QDir::current().filePath("map");
    const QFileInfo info(offered);
    QFileDialog *dialog = fileDialog();
    dialog->setDirectory(info.absolutePath());
    dialog->selectFile(info.completeBaseName() + ".glb");
    const std::string target = fileNameBytes(Prompts.RunFileDialog(dialog));
    if (target.empty()) {
        Host.Error("glTF export cancelled");
        return;
    }

    scene::Scene scene;
    std::string error;
    if (document.fromPackage()) {
        if (!scene::buildPackageScene(document.path(), search, scene, error)) {
            Prompts.ShowError(DialogParent, screenText("Could not export " + target + ":\n" + error));
            Host.Error("glTF export of " + document.path() + " failed: " + error);
            return;
        }
    } else {
        scene = scene::buildDocumentScene(document.tree(), search);
    }
    scene::GltfOptions options;
    options.name = fileNameBytes(info.completeBaseName());
    if (!scene::writeGltf(scene, options, target, error)) {
        Prompts.ShowError(DialogParent, screenText("Could not export " + target + ":\n" + error));
        Host.Error("glTF export to " + target + " failed: " + error);
        return;
    }
    for (const std::string &note : scene.notes) Host.Log("glTF export: " + note);
    Host.Log("glTF export: " + scene::summaryText(scene) + " -> " + target);
    Host.Status("Exported " + fileNameBytes(QFileInfo(screenText(target)).fileName()));
}
