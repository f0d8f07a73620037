// The browser's Sounds page: the sound and music items of the selected
// packages in a sortable list (details, or large icons), playing one item at
// a time, and exporting items as the files the packages embed
// (sound_export_commands.h).
#ifndef CORVANE_BROWSER_SOUNDS_PAGE_H
#define CORVANE_BROWSER_SOUNDS_PAGE_H

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sounds.h"

class QAction;
class QLabel;
class QListView;
class QMenu;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;
class QTreeView;
class QWidget;
class SoundPlayer;
class TListBoxPackages;
namespace pkg {
class TPackageUT;
class TPackageUTX;
}

// What the page needs from the browser window.
struct SoundsPageHooks {
    // Runs a command the way the window runs its own: an error raised
    // inside ends it and is logged.
    std::function<void(const std::function<void()> &command)> runCommand;
    // Asks for the export folder (the same question and preferences as the
    // texture export); false when the user gave none.
    std::function<bool(QString &directory)> chooseExportDirectory;
};

class SoundsPage : public QObject {
    Q_OBJECT
    Q_PROPERTY(int SoundTotal READ SoundTotal)
    Q_PROPERTY(bool Playing READ Playing)
public:
    // Builds the page's widgets inside sheet; packages is the window's
    // package list whose selected rows the page shows.
    SoundsPage(QWidget *sheet, TListBoxPackages *packages, SoundsPageHooks hooks);
    ~SoundsPage() override;

    // Lists the items of the selected packages again (after any change of
    // the package list or its selection). What plays keeps playing.
    void Refresh();
    int SoundTotal() const;
    bool Playing() const { return Playing_; }

    // True when the package holds any sound or music export (its tables
    // are loaded for that; its stream is closed again).
    static bool HoldsSounds(pkg::TPackageUT &package);

    // Components, named as their Qt objects.
    QStackedWidget *Stack_SoundViews = nullptr;
    QTreeView *ListView = nullptr;            // details: name, package, type, duration, size
    QListView *ListView_LargeIcons = nullptr; // the same items as large icons
    QToolButton *ToolButton_StopSound = nullptr;
    QLabel *Label_SoundStatus = nullptr;
    QMenu *PopupMenu_Sounds = nullptr;
    QAction *Action_PlaySound = nullptr;
    QAction *Action_StopSound = nullptr;
    QAction *Action_ExportSounds = nullptr;
    QAction *Action_ExportAllSounds = nullptr;
    QAction *Action_ViewDetails = nullptr;
    QAction *Action_ViewLargeIcons = nullptr;

public slots:
    void onExecuteAction_PlaySound();
    void onExecuteAction_StopSound();
    void onExecuteAction_ExportSounds();
    void onExecuteAction_ExportAllSounds();
    void onExecuteAction_ViewDetails();
    void onExecuteAction_ViewLargeIcons();
    void onContextMenu_ListView(const QPoint &point);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The listed items of one selected package.
    struct Listed {
        pkg::TPackageUTX *Package = nullptr; // owned by its row of the package list
        QString Path;
        std::vector<pkg::SoundItem> Items;
        std::vector<double> Seconds; // per item; negative when unknown
    };
    // One row of the list: which package listing, which item in it.
    struct ItemRef {
        int Listing = -1;
        size_t Item = 0;
    };

    void createViews(QWidget *sheet);
    void createActions();
    void ForgetListings(); // the package list is about to lose rows: nothing may point at them
    void ScheduleRefresh();
    Listed *ListingOf(const ItemRef &ref);
    // One item's embedded bytes, read from its package, whose file is then
    // closed again (a package list may hold many packages).
    static bool ReadItem(const Listed &listed, const pkg::SoundItem &item, std::vector<uint8_t> &bytes,
                         std::string &error);
    std::vector<ItemRef> ChosenItems() const;
    std::vector<ItemRef> AllItems() const;
    ItemRef RefOfRow(int row) const;
    void PlayItem(const ItemRef &ref);
    void SetStatus(const QString &text);
    void onFinishedPlaying(const QString &error);
    // Writes items into a folder the user chooses and reports the outcome;
    // with no items the status says "Nothing to export: <nothing>".
    void ExportItems(const std::vector<ItemRef> &items, const char *nothing);

    TListBoxPackages *Packages;
    SoundsPageHooks Hooks;
    QStandardItemModel *Model = nullptr;
    std::map<int, Listed> Listings; // by listing number
    int NextListing = 0;
    bool RefreshPending = false;
    std::unique_ptr<SoundPlayer> Player;
    bool Playing_ = false;
    QString PlayingText;
};

#endif
