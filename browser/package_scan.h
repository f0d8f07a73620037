// The package files a scan of the browser finds: the scanned folder first,
// then (when asked) its subfolders, depth first by name; within a folder the
// patterns in order, the entries in the order the file system gives them.
// Entries are only listed, never opened (a named pipe would block).
#ifndef CORVANE_BROWSER_PACKAGE_SCAN_H
#define CORVANE_BROWSER_PACKAGE_SCAN_H

#include <QString>
#include <QStringList>

QStringList packageFilesIn(const QString &folder, const QStringList &patterns, bool subfolders);

#endif
