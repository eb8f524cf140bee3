/*
 * Drives a drop-down list that lives in the main window while open and has no parent while closed.
 * tapAction() opens it and reloads the table, which calls back into numberOfRowsInSection() and
 * cellForRowAtIndexPath(); these refresh rowCount_ and titlesList, on which the layout, the
 * default text and the selection depend. Choosing a row copies its cached title into the field,
 * folds the list and then tells the delegate.
 */
#include "UI_Extensions/TGTextFieldComboBoxView.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Theme.h"
#include "platform/ui/ViewLayer.h"
#include "platform/ui/Window.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTransform>

namespace {
constexpr int kArrowSide = 20;
// Provisional height on opening, replaced as soon as the row count is known.
constexpr int kOpenHeight = 96;
constexpr int kMaxListHeight = 150;
} // namespace

TGTextFieldComboBoxView::TGTextFieldComboBoxView(QWidget* parent) : sampleTextField(parent) {
    setFont(Theme::font(15));
    detailTextFont = font();
    setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:#555555;border:none;}"));
    tableWidth = width();
    arrowButton_ = new QPushButton(this);
    arrowButton_->setFlat(true);
    arrowButton_->setStyleSheet(QStringLiteral("QPushButton{border:none;}"));
    setArrowTurned(false);
    connect(arrowButton_, &QPushButton::clicked, this, &TGTextFieldComboBoxView::tapAction);

    list_ = new TableView;
    list_->setDataSource(this);
    list_->setDelegate(this);
    list_->setBackgroundColor(Qt::white);
    ViewLayer::apply(list_, {0, 0.5, QColor(219, 217, 216), false});
    list_->hide();
}

TGTextFieldComboBoxView::~TGTextFieldComboBoxView() {
    // The list is a child of the main window or of nothing, so this field must delete it. If the
    // window has already destroyed it, the QPointer is null and the delete does nothing.
    delete list_;
}

void TGTextFieldComboBoxView::setArrowTurned(bool turned) {
    // The name is read on each call, so an arrowImgName set after construction shows from the next
    // opening or closing on.
    QImage arrow = Bundle::imageNamed(arrowImgName.isEmpty() ? QStringLiteral("arrow_gray") : arrowImgName);
    if (turned) {
        arrow = arrow.transformed(QTransform().rotate(180));
    }
    arrowButton_->setIcon(QPixmap::fromImage(arrow));
    arrowButton_->setIconSize(QSize(kArrowSide, kArrowSide));
}

void TGTextFieldComboBoxView::resizeEvent(QResizeEvent* event) {
    sampleTextField::resizeEvent(event);
    // isNull() means (0, 0) here, so the first non-zero position is kept and later resizes do not
    // move it.
    if (pointOriList.isNull() && window()) {
        pointOriList = mapTo(window(), QPoint(0, height()));
    }
    arrowButton_->setGeometry(width() - kArrowSide, 0, kArrowSide, kArrowSide);
}

QRect TGTextFieldComboBoxView::clearButtonRectForBounds(const QRect& bounds) const {
    // With rows present the arrow is shown, so the button stays clear of it: in a field 200 wide
    // it ends at 170 and the arrow starts at 180.
    const int margin = rowCount_ > 0 ? 30 : 5;
    return QRect(bounds.width() - kClearButtonSide - margin, (bounds.height() - kClearButtonSide) / 2,
                 kClearButtonSide, kClearButtonSide);
}

// Refills titlesList through the table's callbacks and then replaces the field's text with the
// default row's title. This relies on the table having asked for its cells by the time its
// reloadData() returns.
void TGTextFieldComboBoxView::reloadData() {
    titlesList.clear();
    list_->reloadData();
    if (!titlesList.isEmpty() && defaultIndex >= 0 && defaultIndex < titlesList.size()) {
        setText(titlesList[defaultIndex]);
    }
}

// More than a query: it stores the count and updates everything that depends on it. The count must
// be stored first, because the clear button's margin and the list height are computed from it.
int TGTextFieldComboBoxView::numberOfRowsInSection(TableView*, int) {
    rowCount_ = cbdataSource ? qMax(0, cbdataSource->numberOfRowsInComboBoxView(this)) : 0;
    if (cbdataSource) {
        arrowButton_->setVisible(rowCount_ > 0);
    }
    layoutClearButton();
    if (isUnfolded_) {
        resizeOpenList();
    }
    return rowCount_;
}

TableViewCell* TGTextFieldComboBoxView::cellForRowAtIndexPath(TableView* tableView,
                                                              const IndexPath& indexPath) {
    auto* cell = new TableViewCell;
    const QString text = cbdataSource ? cbdataSource->comboBoxView(this, indexPath.row) : QString();
    // Padding makes the index valid whatever row is asked for first: row 3 on an empty list
    // appends four empty strings before the third one is overwritten by position.
    while (titlesList.size() <= indexPath.row) {
        titlesList.append(QString());
    }
    titlesList[indexPath.row] = text;
    auto* label = new QLabel(text, cell);
    label->setFont(Theme::font(17));
    label->setGeometry(20, 0, tableView->viewport()->width() - 60, kRowHeight);
    if (canDeleted) {
        auto* del = new TGTextFieldComboBoxDelButton(cell);
        del->indexPath = indexPath;
        del->setIcon(QPixmap::fromImage(Bundle::imageNamed(QStringLiteral("comboBox_delete_btn"))));
        del->setIconSize(QSize(15, 15));
        del->setFlat(true);
        del->setStyleSheet(QStringLiteral("QPushButton{border:none;}"));
        del->setGeometry(tableView->viewport()->width() - 32, 8, 15, 15);
        connect(del, &QPushButton::clicked, this, [this, del] { delBtnAction(del); });
    }
    return cell;
}

void TGTextFieldComboBoxView::didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) {
    // value() gives an empty string for a row without a cached title.
    setText(titlesList.value(indexPath.row));
    // The list is open when a row is tapped, so this toggle folds it, and the delegate is called
    // with the text set and the list closed.
    tapAction();
    if (cbdelegate) {
        cbdelegate->selectedAtIndex(indexPath.row, this);
    }
    // The table may be deleted within the 200 ms, hence the QPointer.
    dispatch::runOnMainAfter(200, [table = QPointer<TableView>(tableView), indexPath] {
        Log::info(QStringLiteral("点击"));
        if (table) {
            table->deselectRowAtIndexPath(indexPath, true);
        }
    });
}

void TGTextFieldComboBoxView::tapAction() {
    clearFocus();
    Log::info(QStringLiteral("点击"));
    if (isUnfolded_) {
        closeComboBoxWithAnimation(true);
        return;
    }
    Window* window = Window::mainWindow();
    if (!window) {
        return;
    }
    const int listWidth = parentWidget() ? parentWidget()->width() : width();
    list_->setParent(window);
    list_->setGeometry((window->width() - listWidth) / 2, kListTop, listWidth, kOpenHeight);
    list_->show();
    list_->raise();
    // Must be set before reloadData(), since numberOfRowsInSection() sizes the list only while
    // this flag is true.
    isUnfolded_ = true;
    list_->reloadData();
    // rowCount_ is current here because the reload has just refreshed it.
    if (defaultIndex >= 0 && defaultIndex < rowCount_) {
        list_->scrollToRowAtIndexPath({0, defaultIndex}, TableView::ScrollPosition::Top);
    }
    setArrowTurned(true);
}

void TGTextFieldComboBoxView::resizeOpenList() {
    Window* window = Window::mainWindow();
    // Counts each row at the field's own height: with a field 40 high, 3 rows give 120 and 5 rows
    // give 200, cut to 150. The window's lower edge may shorten it further.
    int h = qMin(height() * rowCount_, kMaxListHeight);
    if (window) {
        h = qMin(h, window->height() - list_->y());
    }
    list_->resize(list_->width(), qMax(0, h));
}

void TGTextFieldComboBoxView::closeComboBox() {
    closeComboBoxWithAnimation(false);
}

void TGTextFieldComboBoxView::closeComboBoxWithAnimation(bool) {
    if (!isUnfolded_) {
        return;
    }
    list_->hide();
    // Detaching takes the list out of the window's ownership, so it outlives that window and can
    // be opened again.
    list_->setParent(nullptr);
    isUnfolded_ = false;
    setArrowTurned(false);
}

void TGTextFieldComboBoxView::delBtnAction(TGTextFieldComboBoxDelButton* button) {
    Log::info(QStringLiteral("点击删除"));
    if (!isUnfolded_ || !cbdelegate) {
        return;
    }
    const int row = button->indexPath.row;
    // The delegate must drop the row from the data behind cbdataSource before it returns true,
    // because reloadData() rebuilds titlesList from that source.
    if (cbdelegate->deleteAtIndex(row, this) && row < titlesList.size()) {
        titlesList.removeAt(row);
        reloadData();
    }
}
