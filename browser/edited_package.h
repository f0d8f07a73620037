// A texture package the browser edits: the writer's copy of it in memory
// (packages/texture_package.h makes every change and its refusals), where it
// is saved, and whether it changed since it was read or saved. The grid
// reads it through a package reader over the bytes it would be saved as.
#ifndef CORVANE_BROWSER_EDITED_PACKAGE_H
#define CORVANE_BROWSER_EDITED_PACKAGE_H

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

#include "package_file.h"

namespace pkg {
class TPackageUTX;
}

struct EditedPackage {
    pkg::PackageFile File;
    QString Path; // where "Save package" writes; empty until a new package is saved
    bool Changed = false;
};

// The package at path, read for editing; null with the reason ("cannot read
// FILE: ..." or "FILE: not a texture package...", as the corvane tool says)
// when it cannot be edited.
std::unique_ptr<EditedPackage> editPackageFile(const QString &path, std::string &error);

// A reader over the package as it would be saved, named fullPath, its
// header read.
std::unique_ptr<pkg::TPackageUTX> readerOfEdit(const EditedPackage &edit, const QString &fullPath);

// Adds the picture files as textures named after them; all or none: at the
// first file refused the package is left as it was and error says why.
bool importImages(EditedPackage &edit, const QStringList &files, std::string &error);

// Writes the package to path through the atomic replace; on success it is
// saved there and unchanged. Nothing changes when the write fails.
bool savePackage(EditedPackage &edit, const QString &path, std::string &error);

#endif
