#include "edited_package.h"

#include "atomic_file.h"
#include "include_utpackage_utx.h"
#include "qt_text.h"
#include "text_bytes.h"
#include "texture_import.h"
#include "texture_package.h"

#include <vector>

std::unique_ptr<EditedPackage> editPackageFile(const QString &path, std::string &error) {
    const std::string file = corvane::fileNameBytes(path);
    auto edit = std::make_unique<EditedPackage>();
    std::string reason;
    if (!pkg::loadPackageFile(file, edit->File, reason)) {
        error = "cannot read " + corvane::printableText(file) + ": " + reason;
        return nullptr;
    }
    reason = pkg::texturePackageProblem(edit->File);
    if (!reason.empty()) {
        error = corvane::printableText(file) + ": " + reason;
        return nullptr;
    }
    edit->Path = path;
    return edit;
}

std::unique_ptr<pkg::TPackageUTX> readerOfEdit(const EditedPackage &edit, const QString &fullPath) {
    auto reader = std::make_unique<pkg::TPackageUTX>(corvane::fileNameBytes(fullPath));
    reader->Bytes = std::make_shared<const std::vector<uint8_t>>(pkg::writePackageFile(edit.File));
    reader->Load_Header();
    return reader;
}

bool importImages(EditedPackage &edit, const QStringList &files, std::string &error) {
    pkg::PackageFile changed = edit.File;
    const pkg::ImportSettings settings;
    for (const QString &file : files) {
        const std::string path = corvane::fileNameBytes(file);
        if (!pkg::importTexture(changed, path, pkg::textureNameOfFile(path), "", settings, error)) return false;
    }
    edit.File = std::move(changed);
    edit.Changed = true;
    return true;
}

bool savePackage(EditedPackage &edit, const QString &path, std::string &error) {
    pkg::PackageFile saved = edit.File;
    pkg::markChanged(saved);
    if (!corvane::replaceFile(corvane::fileNameBytes(path), pkg::writePackageFile(saved), error)) return false;
    edit.File = std::move(saved);
    edit.Path = path;
    edit.Changed = false;
    return true;
}
