/*
 * Builds a bottom sheet that lets the user choose a list row or a date and reports the outcome
 * once. The two factories make the picker and wrap the caller's callback in done_, which reads the
 * picker's value at the moment of confirming. Either button, or a tap outside the panel, closes
 * the sheet first and then runs at most one callback, with the closed flag shared by both paths.
 */
#include "platform/ui/PickerSheet.h"

#include "platform/ui/Theme.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {
constexpr int kToolbarHeight = 44;
constexpr int kPickerHeight = 216;
} // namespace

PickerSheet::PickerSheet(const QString& title) : OverlayView(nullptr) {
    titleLabel_ = new QLabel(title, panel_);
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setFont(Theme::font(15));
    cancelButton_ = new QPushButton(QStringLiteral("取消"), panel_);
    doneButton_ = new QPushButton(QStringLiteral("确定"), panel_);
    for (QPushButton* b : {cancelButton_, doneButton_}) {
        b->setFont(Theme::font(16));
        b->setStyleSheet(QStringLiteral("QPushButton{color:#0073E4;border:none;background:transparent;}"));
    }
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(doneButton_, &QPushButton::clicked, this, [this] {
        if (isClosed()) {
            return;
        }
        // Closing comes first so that the sheet is already hidden and marked closed when the
        // callback runs, and a further click can't report twice.
        close();
        if (done_) {
            done_();
        }
    });
    setOutsideTapAction([this] { cancel(); });
}

void PickerSheet::setDateRange(const QDate& minimum, const QDate& maximum) {
    if (dateEdit_) {
        dateEdit_->setDateRange(minimum, maximum);
    }
}

void PickerSheet::cancel() {
    if (isClosed()) {
        return;
    }
    close();
    if (cancelled_) {
        cancelled_();
    }
}

PickerSheet* PickerSheet::strings(const QString& title, const QStringList& items, int selectedIndex,
                                  std::function<void(int)> done, std::function<void()> cancelled) {
    auto* sheet = new PickerSheet(title);
    sheet->list_ = new QListWidget(sheet->panel_);
    sheet->list_->addItems(items);
    sheet->list_->setFont(Theme::font(17));
    // The index is clamped to the rows: with 3 items, 7 becomes 2 and -1 becomes 0. An empty list
    // has no row to select, so confirming it reports -1.
    sheet->list_->setCurrentRow(qBound(0, selectedIndex, qMax(0, static_cast<int>(items.size()) - 1)));
    QListWidget* list = sheet->list_;
    // The list is a child of the sheet, whose deletion is only scheduled by close(), so the
    // pointer still holds when done_ runs.
    sheet->done_ = [list, done = std::move(done)] {
        if (done) {
            done(list->currentRow());
        }
    };
    sheet->cancelled_ = std::move(cancelled);
    return sheet;
}

PickerSheet* PickerSheet::date(const QString& title, const QDateTime& value, bool withTime,
                               std::function<void(const QDateTime&)> done, std::function<void()> cancelled) {
    auto* sheet = new PickerSheet(title);
    sheet->dateEdit_ = new QDateTimeEdit(value, sheet->panel_);
    sheet->dateEdit_->setDisplayFormat(withTime ? QStringLiteral("yyyy-MM-dd HH:mm")
                                                : QStringLiteral("yyyy-MM-dd"));
    sheet->dateEdit_->setCalendarPopup(true);
    sheet->dateEdit_->setFont(Theme::font(18));
    QDateTimeEdit* edit = sheet->dateEdit_;
    sheet->done_ = [edit, done = std::move(done)] {
        if (done) {
            done(edit->dateTime());
        }
    };
    sheet->cancelled_ = std::move(cancelled);
    return sheet;
}

void PickerSheet::layoutPanel() {
    const int w = width();
    cancelButton_->setGeometry(0, 0, 70, kToolbarHeight);
    doneButton_->setGeometry(w - 70, 0, 70, kToolbarHeight);
    titleLabel_->setGeometry(70, 0, w - 140, kToolbarHeight);
    if (list_) {
        list_->setGeometry(0, kToolbarHeight, w, kPickerHeight);
    }
    if (dateEdit_) {
        // Centred in the picker area: 44 + (216 - 44) / 2 puts the top at 130.
        dateEdit_->setGeometry(20, kToolbarHeight + (kPickerHeight - 44) / 2, w - 40, 44);
    }
    panel_->setGeometry(0, height() - kToolbarHeight - kPickerHeight, w, kToolbarHeight + kPickerHeight);
}
