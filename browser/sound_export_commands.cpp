// The Sounds page's export commands: every chosen item, or every item of the
// selected packages, written as the file its package embeds, through one
// export plan per command (the same folders and naming rules as textures).
#include "sounds_page.h"

#include "browser_text.h"
#include "qt_text.h"
#include "command_scopes.h"
#include "export_problems.h"
#include "plugin_swatchery.h"

#include "include_utpackage_utx.h"
#include "texture_export.h"

#include <QStandardItemModel>
#include <QTreeView>

#include <map>
#include <string>
#include <vector>

namespace {

std::string Sounds(size_t count) { return std::to_string(count) + (count == 1 ? " sound" : " sounds"); }

} // namespace

void SoundsPage::onExecuteAction_ExportSounds() {
    Hooks.runCommand([this] {
        const std::vector<ItemRef> items = ChosenItems();
        if (items.empty()) {
            swatchery::SendStatus("Nothing to export: no sound is selected");
            return;
        }
        ExportItems(items);
    });
}

void SoundsPage::onExecuteAction_ExportAllSounds() {
    Hooks.runCommand([this] {
        const std::vector<ItemRef> items = AllItems();
        if (items.empty()) {
            swatchery::SendStatus("Nothing to export: the selected packages hold no sounds or music");
            return;
        }
        ExportItems(items);
    });
}

void SoundsPage::ExportItems(const std::vector<ItemRef> &items) {
    QString folder;
    if (!Hooks.chooseExportDirectory(folder)) return;
    const std::string directory = corvane::fileNameBytes(folder);

    // The plan's packages: those the items come from, in the order they
    // first appear. Each package's file names are decided for its whole
    // list, so an item gets the same name exported alone or with the rest.
    std::vector<std::string> paths;
    std::map<int, size_t> planIndex;            // listing -> package in the plan
    std::map<int, std::vector<std::string>> names; // listing -> file name per item
    for (const ItemRef &ref : items) {
        Listed *listed = ListingOf(ref);
        if (!listed || planIndex.count(ref.Listing)) continue;
        planIndex[ref.Listing] = paths.size();
        paths.push_back(corvane::fileNameBytes(listed->Path));
        names[ref.Listing] = pkg::soundFileNames(listed->Items);
    }
    pkg::ExportPlan plan(directory, pkg::ExportSettings{}, paths);

    size_t written = 0, stripped = 0, failed = 0;
    std::string stop;
    std::vector<std::string> reasons; // of the items not written, in order
    {
        TProgressScope progress("Exporting sounds");
        int done = 0;
        for (const ItemRef &ref : items) {
            progress.Step("Exporting", ++done, int(items.size()));
            Listed *listed = ListingOf(ref);
            if (!listed) continue;
            const pkg::SoundItem &item = listed->Items[ref.Item];
            const std::string where = item.name + " in " + listed->Package->FileName;
            if (item.readable && item.size == 0) {
                ++stripped;
                reasons.push_back(where + ": no embedded data (a server install stripped it)");
                swatchery::Warning("sound not exported, " + reasons.back());
                continue;
            }
            std::vector<uint8_t> bytes;
            std::string error;
            if (!ReadItem(*listed, item, bytes, error)) {
                ++failed;
                reasons.push_back(where + ": " + error);
                swatchery::Warning("sound not exported, " + reasons.back());
                continue;
            }
            const std::string ending = pkg::soundFileEnding(item);
            const std::string &name = names[ref.Listing][ref.Item];
            const pkg::ExportResult result =
                plan.writeFile(planIndex[ref.Listing], name.substr(0, name.size() - ending.size()), ending, bytes);
            if (result.written()) {
                ++written;
                continue;
            }
            // A write that fails ends the command (the plan is cancelled);
            // it is logged once, as the command's error, below.
            stop = result.reason.empty() ? "could not write " + result.file : result.reason;
            reasons.push_back(where + ": " + stop);
            break;
        }
    }

    std::string summary = written == items.size()
                              ? "Exported " + Sounds(written) + " to " + directory
                              : "Exported " + std::to_string(written) + " of " + Sounds(items.size()) + " to " + directory;
    if (stripped > 0) summary += "; " + std::to_string(stripped) + " without data (stripped)";
    if (failed > 0) summary += "; " + std::to_string(failed) + " unreadable";
    if (!stop.empty()) summary += "; writing stopped";
    swatchery::SendStatus(summary);
    SetStatus(corvane::screenText(summary));
    swatchery::ShowExportProblems(ListView, summary, reasons);
    if (!stop.empty()) throw TCommandError(stop);
}
