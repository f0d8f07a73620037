#include "texture_export.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "include_utpackage_data_textures.h"
#include "include_utpackage_utx.h"

namespace pkg {

std::vector<std::string> textureNames(const TPackageUT &reader) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < reader.TextureCount && size_t(i) < reader.Textures.size(); ++i)
        names.push_back(reader.Name_Get(reader.Textures[size_t(i)]->ObjectName));
    return names;
}

ExportResult writeTexture(ExportPlan &plan, size_t package, TPackageUT &reader, int32_t texture) {
    ExportResult result;
    if (plan.cancelled()) {
        result.reason = "the export ended before this texture";
        return result;
    }
    if (texture >= 0 && size_t(texture) < reader.Textures.size() && texture < reader.TextureCount)
        result.name = reader.Name_Get(reader.Textures[size_t(texture)]->ObjectName);
    const TDataTextureUT *data = textureData(reader, texture);
    if (data == nullptr) {
        result.status = ExportStatus::DoesNotDecode;
        result.reason = texture < 0 || texture >= reader.TextureCount ? "no such texture" : "texture data unreadable";
        return result;
    }
    if (data->Info().Stripped) {
        result.status = ExportStatus::Stripped;
        result.reason = "no pixel data (stripped)";
        return result;
    }
    const ImageFormat *format = imageFormatByCode(plan.settings().format);
    if (format == nullptr) {
        result.status = ExportStatus::CannotWrite;
        result.reason = "unknown export format " + std::to_string(plan.settings().format);
        plan.stop(result.reason);
        return result;
    }
    TBitmap bitmap;
    if (!decodeTexture(reader, texture, bitmap)) {
        result.status = ExportStatus::DoesNotDecode;
        result.reason = "texture does not decode";
        return result;
    }
    std::vector<uint8_t> bytes;
    if (!format->encode(bitmap, plan.settings().quality, bytes)) {
        result.status = ExportStatus::CannotWrite;
        result.reason = std::string("the ") + format->shortName + " encoder refused the picture (" +
                        std::to_string(bitmap.Width()) + "x" + std::to_string(bitmap.Height()) + ")";
        return result;
    }
    const std::string stem =
        plan.fileStem(package, ItemKind::Texture, size_t(texture), [&reader] { return textureNames(reader); });
    ExportResult written = plan.writeFile(package, stem, format->ending, bytes);
    written.name = std::move(result.name);
    return written;
}

ExportTally exportTextures(ExportPlan &plan, std::span<const ExportItem> items,
                           const std::function<TPackageUT *(size_t package)> &readerOf,
                           const ExportProgress &progress) {
    return exportItems(
        plan, items,
        [&](const ExportItem &item) {
            TPackageUT *reader = readerOf(item.package);
            if (reader != nullptr) return writeTexture(plan, item.package, *reader, item.index);
            ExportResult result;
            result.status = ExportStatus::DoesNotDecode;
            result.reason = "package cannot be read";
            return result;
        },
        progress);
}

ExportTally exportTexturesInParallel(ExportPlan &plan, std::span<const ExportItem> items,
                                     const TextureReaderFactory &open, const ExportProgress &progress,
                                     unsigned threads) {
    constexpr size_t kJobSize = 16, kParallelFrom = 32;
    std::vector<std::pair<size_t, size_t>> jobs; // [first, last) runs of one package
    for (size_t first = 0; first < items.size();) {
        size_t last = first + 1;
        while (last < items.size() && last - first < kJobSize && items[last].package == items[first].package) ++last;
        jobs.push_back({first, last});
        first = last;
    }
    if (threads == 0)
        threads = items.size() >= kParallelFrom ? std::max(1u, std::thread::hardware_concurrency()) : 1u;
    threads = std::max(1u, std::min<unsigned>(threads, unsigned(jobs.size())));

    std::atomic<size_t> nextJob{0};
    std::mutex lock; // guards tally and progress
    ExportTally tally;
    tally.packagesGiven = tally.packagesRead = plan.packageCount();
    auto work = [&] {
        std::unique_ptr<TPackageUT> reader;
        size_t current = SIZE_MAX;
        auto readerOf = [&](size_t package) -> TPackageUT * {
            if (package != current) {
                reader = open(package);
                current = package;
            }
            return reader.get();
        };
        auto report = [&](const ExportItem &item, const ExportResult &result) {
            if (!progress) return;
            std::lock_guard<std::mutex> guard(lock);
            progress(item, result);
        };
        for (size_t j; (j = nextJob.fetch_add(1)) < jobs.size();) {
            const auto [first, last] = jobs[j];
            const ExportTally part = exportTextures(plan, items.subspan(first, last - first), readerOf, report);
            std::lock_guard<std::mutex> guard(lock);
            tally += part;
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread &worker : workers) worker.join();
    return tally;
}

} // namespace pkg
