// The browser's texture export: the format and folder questions and one
// export command over a list of textures, through the package library's
// export plan. The window calls it; it knows nothing of the window.
#ifndef CORVANE_BROWSER_EXPORT_COMMANDS_H
#define CORVANE_BROWSER_EXPORT_COMMANDS_H

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;
class TDrawGrid;

namespace pkg {
class TPackageUTX;
}

// One texture to export: a package and the texture's index in it.
struct TextureRef {
    pkg::TPackageUTX *Package = nullptr;
    int32_t Index = 0;
};

// What the export asks of the window it serves.
struct TextureExportHooks {
    QWidget *Parent = nullptr;              // of the questions and boxes
    std::function<uint8_t()> ChooseFormat;  // the file-format window: a format code, 0 for none
    std::function<QString()> PreferredPath; // the preferences' export path, or empty
    std::function<int()> JpegQuality;       // the preferences' JPEG quality
};

class TextureExports {
public:
    explicit TextureExports(TextureExportHooks hooks) : Hooks(std::move(hooks)) {}

    // The folder question alone (what: "Textures", "Sounds", named when a
    // folder is refused). The confirmed folder, created after asking when
    // it is new, or false. A refused folder leaves a status saying so.
    bool ChooseDirectory(const QString &what, QString &directory);

    // The format and folder questions, then one export command over items,
    // reported in the status bar and, for items not written, in a box.
    // With no items the status says "Nothing to export: <nothing>".
    void Export(const std::vector<TextureRef> &items, const std::string &nothing);

    // Where the last export went (the question starts there next time).
    QString Directory;

private:
    TextureExportHooks Hooks;
};

// The textures of the grid's selection, column by column, cells holding a
// texture only; packageOf answers a texture number's package and its index
// there, or null.
std::vector<TextureRef> TexturesInSelection(const TDrawGrid &grid, int textureTotal,
                                            const std::function<pkg::TPackageUTX *(int index, int &local)> &packageOf);

// Every listed texture of the packages, in order.
std::vector<TextureRef> TexturesOf(const std::vector<pkg::TPackageUTX *> &packages);

#endif
