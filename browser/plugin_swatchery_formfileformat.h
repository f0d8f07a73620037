// The file-format window: an item is chosen with a click (or the arrow
// keys) and taken with Ok, Enter or a double-click; Cancel, Escape or closing
// the window gives no choice.
#ifndef CORVANE_BROWSER_PLUGIN_SWATCHERY_FORMFILEFORMAT_H
#define CORVANE_BROWSER_PLUGIN_SWATCHERY_FORMFILEFORMAT_H

#include <QDialog>

#include <cstdint>

class QButtonGroup;
class QGroupBox;
class QPushButton;

class TForm_SwatcheryFileformat : public QDialog {
    Q_OBJECT
public:
    explicit TForm_SwatcheryFileformat(QWidget *owner);

    // The window's result is the chosen item's position in pkg::imageFormats()
    // plus one (the list order differs from the format codes), 0 for no
    // choice. The format code (pkg::TExportFormatUT) of a result, 0 for none.
    static uint8_t formatOfResult(int result);

    static constexpr int NoChoice = 0;

    // Shows the window modally without a choice; the result (see above).
    int Execute();

    QGroupBox *RadioGroup = nullptr;
    QPushButton *Button_Ok = nullptr; // enabled once an item is chosen
    QPushButton *Button_Cancel = nullptr;

public slots:
    // An item chosen: its result is what Ok gives (and what the dialog's
    // result says until then).
    void onClickRadioGroup(int item);
    void onClickButton_Ok();
    void onClickButton_Cancel();
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void ClearChoice();

    QButtonGroup *Items_ = nullptr;
};

#endif
