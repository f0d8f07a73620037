// The one stand-in for the host's modal questions in tests: file dialogs are
// answered from a queue, error boxes and other modal windows are noted, and
// a question nobody queued an answer for is noted as unexpected.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

#include "seams.h"

class ScriptedPrompts : public TPrompts {
public:
    struct FileQuestion {
        QString DialogName;
        QFileDialog::AcceptMode Mode;
        QStringList Filters;
        QString Directory;
        QString Offered; // the file name the dialog held when it was asked (empty: none)
    };

    QString RunFileDialog(QFileDialog *dialog) override;
    void ShowError(QWidget *parent, const QString &text) override;
    void RunModal(QDialog *dialog) override;

    std::deque<QString> FileAnswers;         // an empty answer cancels the dialog
    std::vector<FileQuestion> FileQuestions; // every file dialog run
    std::vector<QString> Boxes;              // texts of the error boxes shown
    std::vector<QString> ModalWindows;       // object names of other modal windows run
    std::vector<QString> Unexpected;         // file dialogs with no answer queued
    // How long a file dialog stays open before its answer, with the event
    // loop running as under a real modal dialog.
    int AnswerDelayMs = 0;
};
