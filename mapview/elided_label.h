// A one-line status label that never cuts its text at the edge: what does not
// fit ends in "…", and the whole text shows as the tooltip. text() keeps the
// whole text; the property shownText holds what is painted.
#pragma once

#include <QLabel>

class TElidedLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString shownText READ shownText)

public:
    explicit TElidedLabel(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString shownText() const;

    // Shrinks to a few letters: the layout may give it less than its text.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateToolTip();
};
