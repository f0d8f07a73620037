// The box an export command shows when some of its items were not written:
// the command's summary and the first few reasons (the log has every one).
// Texture and sound exports show the same box.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace swatchery {

// Lists the first five reasons; shows nothing when reasons is empty.
void ShowExportProblems(QWidget *parent, const std::string &summary, const std::vector<std::string> &reasons);

} // namespace swatchery
