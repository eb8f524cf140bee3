#pragma once

#include "DBModel/SystemMessageDB.h"

#include <QWidget>

class QLabel;
class QTextBrowser;

// One notice of a group: date, title and its text, whose links and
// telephone numbers can be tapped; the text cannot be edited.
class SysMsgDetailCell : public QWidget {
    Q_OBJECT
public:
    explicit SysMsgDetailCell(QWidget* parent = nullptr);

    void configWithModel(const SystemMessageDB& notice);
    // The text as rich text, with its links and telephone numbers made live.
    static QString linkedText(const QString& text);

    QLabel* labelTitle;
    QTextBrowser* textContent;
    QLabel* labelDate;
    SystemMessageDB model;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void configText();
    void fitHeight(qreal textHeight);
};
