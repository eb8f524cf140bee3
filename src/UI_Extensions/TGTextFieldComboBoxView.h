/*
 * Combines a text field with a drop-down table and declares the two interfaces its owner
 * implements. The data source is asked for the row count and texts whenever the table reloads, and
 * the delegate hears of choices and decides on deletions. The view is itself the table's data
 * source and delegate, and translates between the two sides.
 */
#pragma once

#include "UI_Extensions/sampleTextField.h"
#include "platform/ui/TableView.h"

#include <QPointer>
#include <QPushButton>
#include <QStringList>

class TGTextFieldComboBoxView;

// Supplies the rows; the default answers describe an empty list, which hides the arrow.
class TGTextFieldComboBoxViewDataSource {
public:
    virtual ~TGTextFieldComboBoxViewDataSource() = default;
    virtual int numberOfRowsInComboBoxView(TGTextFieldComboBoxView* comboBoxView) { return 0; }
    virtual QString comboBoxView(TGTextFieldComboBoxView* comboBoxView, int index) { return {}; }
};

// Hears of the user's actions; by default choices are ignored and deletions refused.
class TGTextFieldComboBoxViewDelegate {
public:
    virtual ~TGTextFieldComboBoxViewDelegate() = default;
    virtual void selectedAtIndex(int index, TGTextFieldComboBoxView* comboBoxView) {}
    // Whether the row may be deleted.
    virtual bool deleteAtIndex(int index, TGTextFieldComboBoxView* comboBoxView) { return false; }
};

// The delete button of one list row.
class TGTextFieldComboBoxDelButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    // Set when the cell is built, so it holds the row's position as of the last reload.
    IndexPath indexPath;
};

// A text field with an arrow that opens a list of texts (the history) in the
// window under it; choosing a row puts its text into the field. Rows may
// carry a delete button.
class TGTextFieldComboBoxView : public sampleTextField, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 32;
    // Top edge of the open list in main window coordinates, fixed and independent of where the
    // field is.
    static constexpr int kListTop = 257;

    explicit TGTextFieldComboBoxView(QWidget* parent = nullptr);
    ~TGTextFieldComboBoxView() override;

    // Neither this pointer nor cbdelegate is owned: both objects must outlive the view or be reset
    // to nullptr first.
    TGTextFieldComboBoxViewDataSource* cbdataSource = nullptr;
    TGTextFieldComboBoxViewDelegate* cbdelegate = nullptr;
    bool hasCombox = true;
    // Read while cells are built, so a change shows after the next reload.
    bool canDeleted = false;
    // Row whose title reloadData() puts into the field and to which an opened list scrolls; an
    // index outside the rows turns both off.
    int defaultIndex = 0;
    double tableWidth = 0;
    double tableHeight = 0;
    QPoint pointOriList;
    QString arrowImgName;
    QFont detailTextFont;
    // Row texts cached as cells are built; selection reads from here, not from the data source.
    QStringList titlesList;

    bool isUnfolded() const { return isUnfolded_; }
    void reloadData();
    void tapAction();
    void closeComboBox();
    void closeComboBoxWithAnimation(bool animated);
    void delBtnAction(TGTextFieldComboBoxDelButton* button);
    QPushButton* arrowButton() const { return arrowButton_; }
    TableView* listTable() const { return list_; }

    QRect clearButtonRectForBounds(const QRect& bounds) const override;

    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override {
        return kRowHeight;
    }
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setArrowTurned(bool turned);
    void resizeOpenList();

    QPushButton* arrowButton_;
    // A QPointer because the main window is the parent while the list is open and may destroy it.
    QPointer<TableView> list_;
    // Count from the last numberOfRowsInSection() call, already clamped to zero or more.
    int rowCount_ = 0;
    bool isUnfolded_ = false;
};
