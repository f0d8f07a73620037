// File > Export > glTF...: the open map as a textured glTF scene. A map read
// from its package exports its compiled level; a T3D document its brushes.
// The game folder whose Textures are searched is asked for once and kept in
// the settings (for the program's life without settings).
#pragma once

#include <QObject>
#include <QString>

#include <string>

#include "document.h"

class QFileDialog;
class QSettings;
class QWidget;
class TPrompts;

class GltfExport : public QObject {
    Q_OBJECT

public:
    GltfExport(DocumentOwner::Window &window, TPrompts &prompts, QWidget *dialogParent, QSettings *settings,
               QObject *parent = nullptr);

    // Asks for the game folder when none is kept and the map lies in no
    // game's Maps folder with textures, then for the file, and writes it.
    // Nothing happens without an open document.
    void exportDocument(const DocumentOwner &document);
    // The game folder kept; empty before the first answer.
    std::string gameFolder() const { return GameFolder; }

    QFileDialog *folderDialog();
    QFileDialog *fileDialog();

private:
    DocumentOwner::Window &Host;
    TPrompts &Prompts;
    QWidget *DialogParent;
    QSettings *Settings;
    std::string GameFolder;
    QFileDialog *FolderDialogObject = nullptr;
    QFileDialog *FileDialogObject = nullptr;
};
