// The explorer's view of the host log: the whole log when the window opens,
// then each line the host logs. Errors and warnings are coloured, and the
// "Loading file" line that starts each file's report stands out.
#pragma once

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>

namespace explorer {

class TLogPane : public QPlainTextEdit {
    Q_OBJECT

public:
    // How a line of the host log reads.
    enum LineClass { lcPlain = 0, lcFile, lcError, lcErrorDetail, lcWarning, lcWarningDetail, lcSuccess };

    explicit TLogPane(QWidget *parent = nullptr);

    // The host's log text as a whole (CR LF before each line); null is empty.
    void ShowWholeLog(const char *logText);
    // One logged entry, which may span several lines.
    void AppendEntry(const char *entry);
    void ClearLog();

    // previous: the class of the line before, for the lines that continue a
    // diagnostic.
    static LineClass Classify(const QString &line, LineClass previous);

private:
    bool HasLines = false; // an empty pane and a pane with one empty line look alike
};

class TLogHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString &text) override;
};

} // namespace explorer
