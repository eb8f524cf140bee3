/*
 * Shows two plugin grids and passes what the agent does in them to choice_, which owns both lists.
 * Its changed signal runs reloadData, which refills both sections from those lists, so no handler
 * here touches a grid's content directly. Edit mode is kept in isEditMode_ and reaches the headers
 * and grids through shakeNotice and noShakeNotice. Nothing is written until
 * navigationShouldPopOnBackButton calls save.
 */
#include "viewController/plugin/PlugManageViewController.h"

#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"
#include "cell/PulgManagerTitleView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "view/PresenterNotices.h"
#include "view/RBGridView/RBGridView.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

PlugManageViewController::PlugManageViewController(QWidget* parent)
    : QWBaseController(parent), choice_(new PluginChoice(CurrentSession::current(), this)) {
    setHidesBottomBarWhenPushed(true);
    showPresenterNotices(*choice_, this);
    connect(choice_, &PluginChoice::changed, this, &PlugManageViewController::reloadData);
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("tableView"));
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int section = 0; section < 2; ++section) {
        titleViews[section] = new PulgManagerTitleView(content);
        cells[section] = new PlugManageTableViewCell(content);
        cells[section]->setObjectName(QStringLiteral("section%1").arg(section));
        rows->addWidget(titleViews[section]);
        rows->addWidget(cells[section]);
        PulgManagerTitleView* title = titleViews[section];
        RBGridView* grid = cells[section]->rbGridView;
        // Both sections get both signals, so one emit switches the headers and the grids together.
        connect(this, &PlugManageViewController::shakeNotice, title, &PulgManagerTitleView::shakeNotice);
        connect(this, &PlugManageViewController::noShakeNotice, title, &PulgManagerTitleView::noShakeNotice);
        connect(this, &PlugManageViewController::shakeNotice, grid, &RBGridView::doShake);
        connect(this, &PlugManageViewController::noShakeNotice, grid, &RBGridView::doNoShake);
    }
    rows->addStretch();
    // The layout has to be on the content before this call, or the scroll area would not show it.
    // The scroll area owns the content from here on.
    scrollArea_->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea_);

    // Made without a parent, as it belongs in the bar; viewDidLoad puts it there.
    doneBtn = new QPushButton(QStringLiteral("编辑"));
    doneBtn->setObjectName(QStringLiteral("doneBtn"));
    doneBtn->setFlat(true);
    doneBtn->setFont(Theme::font(15));
    doneBtn->setStyleSheet(QStringLiteral("color: white; text-align: right;"));
    connect(doneBtn, &QPushButton::clicked, this, &PlugManageViewController::doneBtnClicked);
}

void PlugManageViewController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("PluginVC"),
                               [] { return new PlugManageViewController(); });
}

void PlugManageViewController::viewDidLoad() {
    QWBaseController::viewDidLoad();
    setRightBarItem(doneBtn);
    // Loading waits until here because position_id is set after construction, through
    // setPosition_id; without that call position 1 is loaded.
    choice_->load(position_id);
}

void PlugManageViewController::reloadData() {
    // Section 0 can only remove and section 1 can only add, so an index given to delPlugin counts
    // in shown() and one given to addPlugin counts in hidden().
    cells[0]->delegateDel = this;
    cells[0]->delegateAdd = nullptr;
    cells[1]->delegateAdd = this;
    cells[1]->delegateDel = nullptr;
    for (int section = 0; section < 2; ++section) {
        titleViews[section]->fillWithIndex(section);
        cells[section]->fillWithObject(section == 0 ? choice_->shown() : choice_->hidden(), section);
    }
    // Sent again after a refill, so that a change made during editing, such as hiding a plugin,
    // leaves the grids in edit mode.
    if (isEditMode_) {
        emit shakeNotice();
    }
}

// A tap on a hidden plugin counts in browse mode only; during editing it is ignored.
void PlugManageViewController::addPlugin(int index) {
    if (!isEditMode_) {
        choice_->show(index);
    }
}

void PlugManageViewController::delPlugin(int index) {
    choice_->hide(index);
}

void PlugManageViewController::exchangePlugin(int from, int to) {
    choice_->exchange(from, to);
}

// Only switches the mode and what goes with it. The lists stay in choice_, unsaved, until the
// agent goes back.
void PlugManageViewController::doneBtnClicked() {
    isEditMode_ = !isEditMode_;
    doneBtn->setText(isEditMode_ ? QStringLiteral("保存") : QStringLiteral("编辑"));
    // Dragging in the grid must not scroll the page under it.
    scrollArea_->setVerticalScrollBarPolicy(isEditMode_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    scrollArea_->widget()->setEnabled(true);
    if (isEditMode_) {
        emit shakeNotice();
    } else {
        emit noShakeNotice();
    }
}

bool PlugManageViewController::navigationShouldPopOnBackButton() {
    if (isEditMode_) {
        auto* alert =
            new AlertView(QStringLiteral("提示"), QStringLiteral("当前设置还未保存，确定要离开吗?"));
        alert->addButton(QStringLiteral("取消"));
        alert->addButton(QStringLiteral("确认"));
        QPointer<PlugManageViewController> self(this);
        alert->setClickHandler([self](int index) {
            // Index 1 is the second button added, "确认"; any other answer leaves the screen and its
            // edit mode as they are.
            if (index == 1 && self && self->navigationController()) {
                // Leaving drops every change: the grids go back to browse first.
                emit self->noShakeNotice();
                self->navigationController()->popViewControllerAnimated(true);
            }
        });
        alert->show();
        // Holds the screen for now; if the agent confirms, the click handler above does the
        // leaving, without a save.
        return false;
    }
    // A failed save keeps the agent's choice on the screen: he may try again or leave it by another way.
    return choice_->save();
}
