#include "sound_export_commands.h"

#include "browser_text.h"
#include "command_scopes.h"
#include "export_problems.h"
#include "modal_seam.h"
#include "plugin_channel.h"

#include "path_names.h"

namespace swatchery {

std::string ExportSounds(QWidget *parent, const std::string &directory, std::vector<std::string> paths,
                         const std::vector<pkg::ExportItem> &items, const pkg::SoundSource &source) {
    const std::vector<std::string> names = paths;
    pkg::ExportPlan plan(directory, pkg::ExportSettings{}, std::move(paths));
    std::vector<std::string> reasons; // of the items not written, in order
    pkg::ExportTally tally;
    {
        TProgressScope progress("Exporting sounds");
        const int total = int(items.size());
        int done = 0;
        tally = pkg::exportSounds(plan, items, source, [&](const pkg::ExportItem &item, const pkg::ExportResult &result) {
            progress.Step("Exporting", ++done, total);
            if (result.written() || result.status == pkg::ExportStatus::Skipped) return;
            const std::vector<pkg::SoundItem> *listed = source.itemsOf(item.package);
            const std::string name = listed ? (*listed)[size_t(item.index)].name : std::string("(unknown)");
            reasons.push_back(name + " in " + corvane::baseName(names[item.package]) + ": " +
                              ReasonOr(result.reason, "not written"));
            // A write that ends the command is logged once, as the command's error.
            if (!plan.cancelled()) corvane::plugin::warning("sound not exported, " + reasons.back());
        });
    }
    const std::string stop = plan.stopReason();
    std::string summary = pkg::exportSummary(tally, pkg::kSoundNouns, directory);
    summary[0] = 'E';
    corvane::plugin::status(summary);
    ShowExportProblems(parent, summary, reasons);
    if (!stop.empty()) throw TCommandError(stop);
    return summary;
}

} // namespace swatchery
