// The Sounds page's export: one export command over chosen items, written
// as the files their packages embed through the package library's export
// plan (the same folders and naming rules as textures). The page calls it;
// it knows nothing of the page.
#ifndef CORVANE_BROWSER_SOUND_EXPORT_COMMANDS_H
#define CORVANE_BROWSER_SOUND_EXPORT_COMMANDS_H

#include <string>
#include <vector>

#include "sound_export.h"

class QWidget;

namespace swatchery {

// Writes items (package positions in paths, item positions in each
// package's list) into directory, logs each item not written, shows the
// problems box and answers the command's summary. Throws TCommandError when
// a write ended the command.
std::string ExportSounds(QWidget *parent, const std::string &directory, std::vector<std::string> paths,
                         const std::vector<pkg::ExportItem> &items, const pkg::SoundSource &source);

} // namespace swatchery

#endif
