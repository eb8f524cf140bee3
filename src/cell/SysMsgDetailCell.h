#pragma once

#include "DBModel/SystemMessageDB.h"
#include "platform/ui/TableViewCell.h"

class QLabel;
class QTextBrowser;

// One notice of a group: date, title and its text, whose links and
// telephone numbers can be tapped; the text cannot be edited.
class SysMsgDetailCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr const char* kReuseIdentifier = "SysMsgDetailCell";

    explicit SysMsgDetailCell(QWidget* parent = nullptr);

    void configWithModel(const SystemMessageDB& notice);
    // The text as rich text, with its links and telephone numbers made live; a huge text cut to its
    // start as LongText shows it.
    static QString linkedText(const QString& text);
    // The row's height at its present width: down to the text's end and a margin.
    int preferredHeight() const;

    QLabel* labelTitle;
    QTextBrowser* textContent;
    QLabel* labelDate;
    SystemMessageDB model;

protected:
    void layoutSubviews() override;

private:
    void configText();
    void fitHeight(qreal textHeight);
};
