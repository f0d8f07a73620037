#include "package_scan.h"

#include <QDir>

namespace {

void collect(const QString &folder, const QStringList &patterns, bool subfolders, QStringList &paths) {
    const QDir dir(folder);
    for (const QString &pattern : patterns) {
        const QStringList names = dir.entryList(
            QStringList{pattern}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString &name : names) paths << dir.filePath(name);
    }
    if (!subfolders) return;
    const QStringList names = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString &name : names) collect(dir.filePath(name), patterns, subfolders, paths);
}

} // namespace

QStringList packageFilesIn(const QString &folder, const QStringList &patterns, bool subfolders) {
    QStringList paths;
    collect(folder, patterns, subfolders, paths);
    return paths;
}
