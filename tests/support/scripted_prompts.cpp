#include "scripted_prompts.h"

#include <QDialog>
#include <QFileInfo>
#include <QTest>

namespace {
// The file a dialog holds ready; a dialog with an empty name field reports its folder.
QString OfferedName(QFileDialog *dialog) {
    const QString file = dialog->selectedFiles().value(0);
    return QFileInfo(file).isDir() ? QString() : file;
}
} // namespace

QString ScriptedPrompts::RunFileDialog(QFileDialog *dialog) {
    FileQuestions.push_back({dialog->objectName(), dialog->acceptMode(), dialog->nameFilters(),
                             dialog->directory().absolutePath(), OfferedName(dialog)});
    if (AnswerDelayMs > 0) QTest::qWait(AnswerDelayMs);
    if (FileAnswers.empty()) {
        Unexpected.push_back(dialog->objectName());
        return QString();
    }
    QString answer = FileAnswers.front();
    FileAnswers.pop_front();
    // A real dialog keeps the name the user chose until it is asked again.
    if (!answer.isEmpty()) dialog->selectFile(answer);
    return answer;
}

void ScriptedPrompts::ShowError(QWidget *, const QString &text) { Boxes.push_back(text); }

void ScriptedPrompts::RunModal(QDialog *dialog) { ModalWindows.push_back(dialog->objectName()); }
