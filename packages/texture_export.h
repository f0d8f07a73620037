// Writing the textures of packages as image files through an export plan
// (export_plan.h): the texture half of every export command.
//
//   pkg::ExportPlan plan("/export", {pkg::efPng, 75}, paths);
//   pkg::ExportTally tally = pkg::exportTextures(plan, items,
//       [&](size_t i) { return &readers[i]; },     // the caller's listed packages
//       [&](const pkg::ExportItem &item, const pkg::ExportResult &r) {
//           if (!r.written()) log(r.reason);        // after each item; may call plan.cancel()
//       });
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "export_plan.h"

namespace pkg {

class TPackageUT;

// The object names of a package's listed textures, in texture order: what
// their file stems are made from.
std::vector<std::string> textureNames(const TPackageUT &reader);

// Decodes texture `texture` of package i through reader (the caller's
// object for plan.packagePath(i), textures listed) and writes it as
// <folder>/<file stem><format's ending>. A texture without pixel data (a
// server install keeps only its properties) answers Stripped.
ExportResult writeTexture(ExportPlan &plan, size_t package, TPackageUT &reader, int32_t texture);

// The export loop for textures: writes the items in order, with the package
// objects readerOf answers (null: the package cannot be read, its items do
// not decode). Stops when the plan is cancelled or a write fails; the items
// not tried count as skipped.
ExportTally exportTextures(ExportPlan &plan, std::span<const ExportItem> items,
                           const std::function<TPackageUT *(size_t package)> &readerOf,
                           const ExportProgress &progress = {});

// Opens a package object of its own for the plan's package i, textures and
// palettes listed (one per thread: a package's stream is not shared).
using TextureReaderFactory = std::function<std::unique_ptr<TPackageUT>(size_t package)>;

// The texture export loop for large batches: runs of up to 16 items of one
// package are shared out to threads (threads 0: one per core from 32 items
// on, else the calling thread alone), each reading through package objects
// it opens with open. progress is called for every item, one call at a
// time. Every thread it starts has ended when it returns.
ExportTally exportTexturesInParallel(ExportPlan &plan, std::span<const ExportItem> items,
                                     const TextureReaderFactory &open, const ExportProgress &progress = {},
                                     unsigned threads = 0);

} // namespace pkg
