// The open T3D document and everything the host does with it: open (load,
// report, publish), save, save as, save the plug-ins' selection, close, the
// file dialogs, the document's name and the "Open recent" list.
//
// Plug-ins hold the address of tree() for the host's whole life, and node
// pointers into it until the next amT3DModified: a new document is built
// beside the open one, swapped into that same tree object, published, and
// only then is the old one dropped. A file that does not open leaves the
// open document as it was.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <string>

#include "parser.h"

class QFileDialog;
class QSettings;
class QWidget;
class RecentFiles;
class TPrompts;

class DocumentOwner : public QObject {
    Q_OBJECT

public:
    // What the document asks of the window that shows it.
    class Window {
    public:
        virtual ~Window() = default;
        virtual void Status(const std::string &text) = 0;
        virtual void Progress(const std::string &text) = 0;
        virtual void Log(const std::string &text) = 0;
        virtual void Error(const std::string &text) = 0;
        // The tree was replaced or emptied: the Save state and the plug-ins follow.
        virtual void documentPublished() = 0;
    };

    // dialogParent: the window the file dialogs and boxes belong to.
    // settings may be null: the recent files then live as long as the program.
    DocumentOwner(Window &window, TPrompts &prompts, QWidget *dialogParent, QSettings *settings,
                  QObject *parent = nullptr);
    ~DocumentOwner() override;

    // The tree plug-ins read (its address never changes).
    t3d::ParseTree &tree() { return Parser->Tree; }
    const t3d::ParseTree &tree() const { return Parser->Tree; }
    bool isOpen() const { return Parser->Tree.Root != nullptr; }
    // The file the document came from or was last saved to; empty without one.
    const std::string &path() const { return Path; }
    // True while the document is a map read from its package: Save then asks
    // for a T3D file, the package is never written.
    bool fromPackage() const { return FromPackage; }
    // The file name without its folder, as titles show it; empty without a document.
    QString displayName() const;
    // The text Save would write for node (a node of tree()).
    std::string written(const TTreeNodeT3D *node) const;
    const RecentFiles &recentFiles() const { return *Recent; }

    // Opens fileName as File > Open does after its dialog. True when it opened.
    bool open(const std::string &fileName);
    // File > Open: asks for a file, then opens it.
    void openWithDialog();
    // Writes the document back to its file (asks for one when it has none).
    void save();
    // Asks for a file name, offering the document's own, and writes the document there.
    void saveAs();
    // Asks for a file name and writes the node a plug-in selected there.
    void saveSelected();
    // Empties the document; plug-ins hear of it as of a replaced tree.
    void close();
    void clearRecentFiles();

    // Made on first use: building a file dialog costs more than the window's start-up.
    QFileDialog *openDialog();
    QFileDialog *saveDialog();

signals:
    // The document was replaced, closed, or saved under another name.
    void changed();
    // A file opened (after changed()).
    void opened();
    void recentFilesChanged();

private:
    // The one place a document is read: the file into a parser of its own,
    // parsed, its diagnostics in the parser's Stats. Null when the file cannot
    // be read (readError says why).
    // A map package (told by its signature) is read into the editor's T3D;
    // mapSummary then says what was read.
    std::unique_ptr<t3d::TParser> load(const std::string &fileName, std::string *readError, std::string *mapSummary);
    // Puts the tree of loaded in place of the open one and tells the window
    // and the plug-ins; the old tree lives in loaded until it goes.
    void publish(t3d::TParser &loaded, const std::string &fileName, bool fromPackage);
    // Layout::Kept writes the file's own layout where nothing changed.
    bool saveNode(const TTreeNodeT3D *node, const std::string &fileName, t3d::Layout layout = t3d::Layout::Kept);
    // Runs dialog through the prompts; the chosen file's full name, or empty.
    std::string askFileName(QFileDialog *dialog);
    std::string askSaveName(const std::string &offered);
    QFileDialog *makeFileDialog(const char *name, bool forSaving);
    void showFailure(const std::string &headline, const std::string &details);
    void remember(const std::string &fileName);

    Window &Host;
    TPrompts &Prompts;
    QWidget *DialogParent;
    std::unique_ptr<t3d::TParser> Parser; // owns the published tree
    std::string Path;
    bool FromPackage = false;
    std::unique_ptr<RecentFiles> Recent;
    QFileDialog *OpenDialogObject = nullptr;
    QFileDialog *SaveDialogObject = nullptr;
};

// What a "Could not open" box says about a parse that failed: the first
// error with its line, column and the character there, else the first
// diagnostics.
std::string FailureDetails(const t3d::TParserStats &stats);
