#pragma once

#include "platform/ui/OverlayView.h"

#include <QDateTime>

class QDateTimeEdit;
class QLabel;
class QListWidget;
class QPushButton;

// A sheet at the bottom of the window with "取消" and "确定" over a picker:
// a list of texts, or a date (or date and time). "确定" closes the sheet and
// reports the choice; "取消" or a tap on the dimmed area closes it and
// reports the cancel.
class PickerSheet : public OverlayView {
    Q_OBJECT
public:
    static PickerSheet* strings(const QString& title, const QStringList& items, int selectedIndex,
                                std::function<void(int index)> done, std::function<void()> cancelled = {});
    static PickerSheet* date(const QString& title, const QDateTime& value, bool withTime,
                             std::function<void(const QDateTime&)> done,
                             std::function<void()> cancelled = {});

    // Limits the date picker to [minimum, maximum]; the value is moved inside them.
    void setDateRange(const QDate& minimum, const QDate& maximum);

    void show(QWidget* inView = nullptr) { showIn(inView); }
    QPushButton* doneButton() const { return doneButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QListWidget* list() const { return list_; }
    QDateTimeEdit* dateEdit() const { return dateEdit_; }

protected:
    void layoutPanel() override;

private:
    explicit PickerSheet(const QString& title);
    void cancel();

    QLabel* titleLabel_;
    QPushButton* doneButton_;
    QPushButton* cancelButton_;
    QListWidget* list_ = nullptr;
    QDateTimeEdit* dateEdit_ = nullptr;
    std::function<void()> done_;
    std::function<void()> cancelled_;
};
