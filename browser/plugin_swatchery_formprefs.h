// The preferences window. The browser reads these controls directly; what Ok
// confirms is kept in the browser's settings and comes back at the next start.
#ifndef CORVANE_BROWSER_PLUGIN_SWATCHERY_FORMPREFS_H
#define CORVANE_BROWSER_PLUGIN_SWATCHERY_FORMPREFS_H

#include <QDialog>
#include <QList>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;

class TForm_SwatcheryPrefs : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int LastJpegQuality READ LastJpegQuality)
public:
    explicit TForm_SwatcheryPrefs(QWidget *owner);

    int LastJpegQuality() const { return LastJpegQuality_; }

    // Shows the window modally; Ok keeps the controls in the settings, Cancel
    // (or closing it) puts every control back as it was when the window
    // opened and stores nothing. The result code.
    int Execute();

    QFrame *Panel1 = nullptr;
    QTabWidget *PageControl = nullptr;
    QCheckBox *CheckBox_PackParamShow = nullptr;
    QCheckBox *CheckBox_PackDirectoryShow = nullptr;
    QCheckBox *CheckBox_PackDragDropShow = nullptr;
    QCheckBox *CheckBox_PackAutoRemove = nullptr;
    QLabel *Label_ExportPath = nullptr;
    QLineEdit *Edit_ExportPath = nullptr;
    QPushButton *Button_ExportPathChange = nullptr;
    QLabel *Label_ExportNoteX1 = nullptr;
    QSlider *TrackBar = nullptr;
    QLineEdit *Edit_JpegQuality = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

public slots:
    void onChangeTrackBar(int position);
    void onChangeEdit_JpegQuality(const QString &text);
    void onClickButton_ExportPathChange();

private:
    void onCreate();
    QWidget *CreatePackagesPage();
    QWidget *CreateExportPage();
    // The boxes kept in the settings, and the settings read into and written
    // from the controls.
    QList<QCheckBox *> StoredBoxes() const;
    void Restore();
    void Store() const;

    int LastJpegQuality_ = 0;
};

#endif
