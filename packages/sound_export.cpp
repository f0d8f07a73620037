/*
 * Exports sound and music items. exportSounds hands each requested item to exportItems, whose
 * callback finds the package's list through the SoundSource and passes it to writeSound.
 * writeSound turns cancellation, a bad index, stripped data or a failed read into a result with a
 * reason; otherwise it names the file through the plan and writes the bytes unchanged.
 */
#include "sound_export.h"

namespace pkg {

std::vector<std::string> soundNames(const std::vector<SoundItem> &items) {
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const SoundItem &item : items) names.push_back(item.name);
    return names;
}

ExportResult writeSound(ExportPlan &plan, size_t package, const std::vector<SoundItem> &items, size_t index,
                        const SoundSource &source) {
    ExportResult result;
    // Checked before anything else, so a cancelled export reads no data.
    if (plan.cancelled()) {
        result.reason = "the export ended before this sound";
        return result;
    }
    if (index >= items.size()) {
        result.status = ExportStatus::DoesNotDecode;
        result.reason = "no such sound";
        return result;
    }
    const SoundItem &item = items[index];
    result.name = item.name;
    if (item.readable && item.size == 0) {
        result.status = ExportStatus::Stripped;
        result.reason = "no embedded data (stripped)";
        return result;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!source.read(package, item, bytes, error)) {
        result.status = ExportStatus::DoesNotDecode;
        result.reason = error.empty() ? "sound data unreadable" : error;
        return result;
    }
    const std::string stem = plan.fileStem(package, ItemKind::Sound, index, [&items] { return soundNames(items); });
    ExportResult written = plan.writeFile(package, stem, soundFileEnding(item), bytes);
    // The plan's result is kept as it is, except that it carries the object name.
    written.name = item.name;
    return written;
}

ExportTally exportSounds(ExportPlan &plan, std::span<const ExportItem> items, const SoundSource &source,
                         const ExportProgress &progress) {
    return exportItems(
        plan, items,
        [&](const ExportItem &item) {
            if (const std::vector<SoundItem> *listed = source.itemsOf(item.package))
                return writeSound(plan, item.package, *listed, size_t(item.index), source);
            ExportResult result;
            result.status = ExportStatus::DoesNotDecode;
            result.reason = "package cannot be read";
            return result;
        },
        progress);
}

} // namespace pkg
