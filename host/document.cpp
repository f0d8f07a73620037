#include "document.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>

#include "map_dependencies.h"
#include "map_document.h"
#include "number_text.h"
#include "qt_text.h"
#include "recent_files.h"
#include "scanner.h"
#include "seams.h"
#include "writer.h"

using corvane::fileNameBytes;
using corvane::screenText;

namespace {

// "Couldn´t" with the acute accent of the 8-bit code page, as the host writes it.
const char kDialogFailed[] = "Couldn\xB4t launch open dialog or canceled by user";
const char kLoadFailed[] = "Couldn\xB4t load file: ";
const char kSaveFailed[] = "Couldn\xB4t save file: ";
const char kT3DFilter[] = "T3D Files (*.t3d)";

// "Maps (*.unr *.dx ...)": the map endings the package reader knows.
QString MapFilter() {
    QString filter = QStringLiteral("Maps (");
    for (const std::string &ending : pkg::mapFileEndings()) filter += QStringLiteral("*.") + QString::fromStdString(ending) + ' ';
    filter.chop(1);
    return filter + ')';
}
// Diagnostics a failure box shows at most when no error stands out; the log has them all.
constexpr int kBoxLines = 6;

std::string BaseName(const std::string &fileName) {
    const size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// 61400 as "61,400", whatever the user's locale: the same text in every report.
std::string Grouped(long long value) { return corvane::groupedNumber(value); }

std::string Counted(long long count, const char *noun) {
    return Grouped(count) + " " + noun + (count == 1 ? "" : "s");
}

// The first lines of a diagnostics text (CR LF or LF separated), empty lines left out.
std::string FirstLines(const std::string &text, int limit) {
    std::string result;
    int lines = 0;
    size_t at = 0;
    while (at <= text.size() && lines < limit) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) {
            if (lines > 0) result += "\n";
            result += line;
            ++lines;
        }
        at = end + 1;
    }
    return result;
}

// The byte a diagnostic's column points at, as a reader can tell it apart.
std::string CharacterAt(const t3d::TDiagnostic &d) {
    if (d.CaretAt >= d.SourceLine.size()) return "the end of the line";
    const unsigned char c = static_cast<unsigned char>(d.SourceLine[d.CaretAt]);
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", c);
    if (c > 0x20 && c < 0x7F) return std::string("the character '") + char(c) + "' (" + code + ")";
    if (c == ' ') return std::string("a space (") + code + ")";
    return std::string("the byte ") + code;
}

// The hourglass for as long as it lives, put back even when something throws.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

std::string FailureDetails(const t3d::TParserStats &stats) {
    for (const t3d::TDiagnostic &d : stats.Diagnostics) {
        if (d.Severity != t3d::svParseError && d.Severity != t3d::svScanError) continue;
        std::string text = FirstLines(t3d::MessageText(d), 1);
        if (!d.ScanString.empty()) text += "\nscanString: " + d.ScanString;
        text += "\nline " + std::to_string(d.Line) + ", column " + std::to_string(d.Column) + ": " + CharacterAt(d);
        if (d.BeginLine >= 0) text += ", to close Begin " + d.BeginType + " at line " + std::to_string(d.BeginLine);
        std::string source = d.SourceLine;
        source.erase(0, std::min(source.find_first_not_of(" \t"), source.size()));
        if (!source.empty()) text += "\n" + source;
        return text;
    }
    return FirstLines(stats.Messages, kBoxLines);
}

DocumentOwner::DocumentOwner(Window &window, TPrompts &prompts, QWidget *dialogParent, QSettings *settings,
                             QObject *parent)
    : QObject(parent), Host(window), Prompts(prompts), DialogParent(dialogParent),
      Parser(std::make_unique<t3d::TParser>()), Recent(std::make_unique<RecentFiles>(settings)) {
    setObjectName("Document");
}

DocumentOwner::~DocumentOwner() = default;

QString DocumentOwner::displayName() const {
    if (!isOpen()) return QString();
    return Path.empty() ? QStringLiteral("Untitled") : screenText(BaseName(Path));
}

std::string DocumentOwner::written(const TTreeNodeT3D *node) const { return t3d::NodeText(Parser->Tree, node).Text; }

std::unique_ptr<t3d::TParser> DocumentOwner::load(const std::string &fileName, std::string *readError,
                                                  std::string *mapSummary) {
    auto loaded = std::make_unique<t3d::TParser>();
    if (pkg::hasPackageSignature(fileName)) {
        pkg::MapDocumentSummary summary;
        const bool read = pkg::loadMapDocument(fileName, *loaded, summary);
        if (!read && loaded->Stats.Errors == 0) {
            *readError = summary.Error;
            return nullptr;
        }
        Host.Log("Read map " + fileName + ": " + summary.countsText());
        *mapSummary = Counted(summary.Actors, "actor") + ", " + Grouped(summary.Brushes) +
                      (summary.Brushes == 1 ? " brush" : " brushes");
        if (!summary.Warnings.empty()) *mapSummary += ", " + Counted((long long)summary.Warnings.size(), "map warning");
        for (const std::string &warning : summary.Warnings) Host.Log("Map warning: " + warning);
        return loaded;
    }
    if (!loaded->Load(fileName)) {
        *readError = loaded->LoadError;
        return nullptr;
    }
    loaded->Parse([this](const std::string &text) { Host.Progress(text); });
    return loaded;
}

void DocumentOwner::publish(t3d::TParser &loaded, const std::string &fileName, bool fromPackage) {
    Parser->Tree.Swap(loaded.Tree); // the record keeps its address: plug-ins hold it
    Path = fileName;
    FromPackage = fromPackage;
    Host.documentPublished();
    emit changed();
}

bool DocumentOwner::open(const std::string &fileName) {
    const std::string name = BaseName(fileName);
    std::string readError, mapSummary;
    std::unique_ptr<t3d::TParser> loaded;
    bool published = false;
    Host.Status("Please wait...");
    {
        WaitCursor hourglass;
        Host.Log("Loading file " + fileName);
        Host.Progress("parsing t3d");
        loaded = load(fileName, &readError, &mapSummary);
        if (loaded != nullptr) {
            Host.Log(t3d::ParseReport(loaded->Stats));
            if (loaded->Tree.Root != nullptr) {
                Host.Progress("rendering GUI");
                // the old tree goes with loaded, after the plug-ins heard
                publish(*loaded, fileName, !mapSummary.empty());
                published = true;
            }
        }
    }
    const QString recentName = QFile::decodeName(fileName.c_str());
    if (loaded == nullptr) {
        Host.Error(kLoadFailed + fileName);
        Host.Status("Could not open " + name);
        Host.Progress("");
        Recent->remove(recentName);
        emit recentFilesChanged();
        showFailure("Could not open " + fileName, readError);
        return false;
    }
    const t3d::TParserStats &stats = loaded->Stats;
    if (!published) {
        Host.Status(name + ": " + (stats.Errors > 0 ? Counted(stats.Errors, "error") : std::string("no document")) +
                    ", see the log");
        Host.Progress("");
        Recent->remove(recentName);
        emit recentFilesChanged();
        showFailure("Could not open " + fileName, FailureDetails(stats));
        return false;
    }
    remember(fileName);
    std::string said = "Opened " + name + ": ";
    if (!mapSummary.empty()) said += mapSummary + ", ";
    said += Counted((long long)t3d::CountNodes(tree().Root), "node");
    if (stats.Warnings > 0) said += ", " + Counted(stats.Warnings, "warning") + ", see the log";
    Host.Status(said);
    Host.Progress("");
    emit opened();
    return true;
}

void DocumentOwner::openWithDialog() {
    QFileDialog *dialog = openDialog();
    dialog->setDirectory(QDir::current());
    const std::string fileName = askFileName(dialog);
    if (fileName.empty()) {
        Host.Error(kDialogFailed);
        return;
    }
    open(fileName);
}

void DocumentOwner::save() {
    if (!isOpen()) return;
    // A document that came from no file, or from a map package, is saved as a new one.
    if (Path.empty() || FromPackage) {
        saveAs();
        return;
    }
    saveNode(tree().Root, Path);
}

void DocumentOwner::saveAs() {
    if (!isOpen()) return;
    // A map read from its package is offered as a T3D file beside it.
    std::string offered = Path;
    if (FromPackage) {
        const size_t dot = offered.find_last_of('.');
        if (dot != std::string::npos && offered.find('/', dot) == std::string::npos) offered.erase(dot);
        offered += ".t3d";
    }
    const std::string fileName = askSaveName(offered);
    if (fileName.empty()) {
        Host.Error(kDialogFailed);
        return;
    }
    if (FromPackage && fileName == Path) {
        showFailure("Could not save " + fileName, "it is the map package the document was read from; "
                                                   "the document is written as T3D text under another name");
        return;
    }
    if (!saveNode(tree().Root, fileName)) return;
    // Later Saves go to the new name.
    Path = fileName;
    FromPackage = false;
    remember(fileName);
    emit changed();
}

void DocumentOwner::saveSelected() {
    Host.Status("select target file");
    const std::string fileName = askSaveName(std::string());
    if (fileName.empty()) {
        Host.Error(kDialogFailed);
        return;
    }
    saveNode(tree().Selected, fileName, t3d::Layout::Normalised); // the chosen node alone, as the writer writes it
}

void DocumentOwner::close() {
    if (!isOpen()) return;
    const std::string name = BaseName(Path);
    t3d::TParser empty;
    Parser->Tree.Swap(empty.Tree);
    Path.clear();
    FromPackage = false;
    Host.documentPublished();
    emit changed();
    Host.Status(name.empty() ? std::string("Document closed") : "Closed " + name);
}

void DocumentOwner::clearRecentFiles() {
    Recent->clear();
    emit recentFilesChanged();
}

void DocumentOwner::remember(const std::string &fileName) {
    Recent->add(QFile::decodeName(fileName.c_str()));
    emit recentFilesChanged();
}

// Every write of the document goes through here.
bool DocumentOwner::saveNode(const TTreeNodeT3D *node, const std::string &fileName, t3d::Layout layout) {
    Host.Status("please wait...");
    Host.Progress("saving selected item to file");
    const bool saved = Parser->SaveNode(node, fileName, layout);
    if (saved) {
        Host.Status("Saved " + BaseName(fileName));
    } else {
        Host.Error(kSaveFailed + fileName + " (" + Parser->SaveError + ")");
        Host.Status("Could not save " + BaseName(fileName));
    }
    Host.Progress("");
    if (!saved) showFailure("Could not save " + fileName, Parser->SaveError);
    return saved;
}

void DocumentOwner::showFailure(const std::string &headline, const std::string &details) {
    std::string text = headline;
    if (!details.empty()) text += "\n\n" + details;
    Prompts.ShowError(DialogParent, screenText(text));
}

QFileDialog *DocumentOwner::makeFileDialog(const char *name, bool forSaving) {
    auto *dialog = new QFileDialog(DialogParent);
    dialog->setObjectName(name);
    if (forSaving)
        dialog->setNameFilters({kT3DFilter, "All Files (*)"});
    else
        dialog->setNameFilters({kT3DFilter, MapFilter(), "All Files (*)"});
    dialog->setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (forSaving) {
        // The dialog's own overwrite question then sees the final name.
        dialog->setDefaultSuffix("t3d");
        connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString &filter) {
            dialog->setDefaultSuffix(filter == kT3DFilter ? QString("t3d") : QString());
        });
    }
    return dialog;
}

QFileDialog *DocumentOwner::openDialog() {
    if (OpenDialogObject == nullptr) OpenDialogObject = makeFileDialog("OpenDialog", false);
    return OpenDialogObject;
}

QFileDialog *DocumentOwner::saveDialog() {
    if (SaveDialogObject == nullptr) SaveDialogObject = makeFileDialog("SaveDialog", true);
    return SaveDialogObject;
}

std::string DocumentOwner::askFileName(QFileDialog *dialog) {
    const QString chosen = Prompts.RunFileDialog(dialog);
    if (chosen.isEmpty()) return std::string();
    const QFileInfo file(chosen);
    // Dialogs leave the current directory at the chosen file's folder.
    QDir::setCurrent(file.absolutePath());
    return fileNameBytes(file.absoluteFilePath());
}

std::string DocumentOwner::askSaveName(const std::string &offered) {
    QFileDialog *dialog = saveDialog();
    // The dialog remembers the last name typed into it: every question says
    // afresh what it offers, the document's own name or none.
    dialog->setDirectory(QDir::current());
    if (!offered.empty()) {
        dialog->selectFile(QFile::decodeName(offered.c_str()));
    } else if (auto *name = dialog->findChild<QLineEdit *>("fileNameEdit")) {
        // selectFile() passes over an empty name: the name field is emptied itself.
        name->clear();
    }
    std::string fileName = askFileName(dialog);
    if (fileName.empty()) return fileName;
    const bool t3dFilter = dialog->selectedNameFilter() == kT3DFilter;
    if (t3dFilter && QFileInfo(QFile::decodeName(fileName.c_str())).suffix().isEmpty()) fileName += ".t3d";
    return fileName;
}
