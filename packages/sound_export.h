// Writing sound and music items as the files their packages embed, byte for
// byte, through an export plan (export_plan.h): the sound half of every
// export command, beside texture_export.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "export_plan.h"
#include "sounds.h"

namespace pkg {

// Where a command's sound items come from: the caller keeps the package
// objects and their lists (listSounds).
struct SoundSource {
    // The listed items of package i, or null when it cannot be read.
    std::function<const std::vector<SoundItem> *(size_t package)> itemsOf;
    // An item's embedded bytes (extractSound through the caller's object).
    std::function<bool(size_t package, const SoundItem &item, std::vector<uint8_t> &bytes, std::string &error)> read;
};

// The object names of a package's items, in list order: what their file
// stems are made from.
std::vector<std::string> soundNames(const std::vector<SoundItem> &items);

// Writes item `index` of the package's list as <folder>/<file stem><ending
// of its type>. Stripped data (0 bytes) answers Stripped; an item that does
// not read answers DoesNotDecode.
ExportResult writeSound(ExportPlan &plan, size_t package, const std::vector<SoundItem> &items, size_t index,
                        const SoundSource &source);

// The export loop for sounds: items name positions in each package's list.
// Stops when the plan is cancelled or a write fails; the items not tried
// count as skipped.
ExportTally exportSounds(ExportPlan &plan, std::span<const ExportItem> items, const SoundSource &source,
                         const ExportProgress &progress = {});

} // namespace pkg
