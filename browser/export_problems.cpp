#include "export_problems.h"

#include <QMessageBox>

#include "modal_seam.h"
#include "plugin_channel.h"
#include "qt_text.h"

namespace swatchery {

namespace {
// How many reasons the box lists; the log has every one.
constexpr size_t kReasonsShown = 5;
} // namespace

void ShowExportProblems(QWidget *parent, const std::string &summary, const std::vector<std::string> &reasons) {
    if (reasons.empty()) return;
    QString text = corvane::screenText(summary) + QStringLiteral(".\n\n");
    for (size_t i = 0; i < reasons.size() && i < kReasonsShown; ++i)
        text += corvane::screenText(reasons[i]) + QLatin1Char('\n');
    if (reasons.size() > kReasonsShown)
        text += QStringLiteral("... and %1 more (see the log)\n").arg(reasons.size() - kReasonsShown);
    QMessageBox problems(QMessageBox::Warning, QStringLiteral("Export"), text.trimmed(), QMessageBox::Ok, parent);
    problems.setObjectName(QStringLiteral("MessageBox_ExportProblems"));
    ShowModal(problems);
}

} // namespace swatchery
