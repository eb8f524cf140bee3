#pragma once

#include "DBModel/PlugManageModel.h"
#include "UI_Extensions/QWBaseController.h"
#include "cell/PlugManageTableViewCell.h"
#include "presenter/workcenter/PluginChoice.h"
#include "view/PluginScreen.h"

#include <QList>

class PulgManagerTitleView;
class QPushButton;
class QScrollArea;

// Which plugins of one position show, and in what order: the shown plugins
// (section 0) and the hidden ones (section 1). A tap on a hidden plugin shows
// it; in edit mode ("编辑") a shown plugin's badge hides it and a long press
// drags it. The lists are written to the store only when the agent leaves by
// the back button outside edit mode; leaving in edit mode asks first and
// drops the changes. Data plugins are not managed here. Under ("Main", "PluginVC").
class PlugManageViewController : public QWBaseController,
                                 public PluginScreen,
                                 public PlugCellAddDelegate,
                                 public PlugCellDelDelegate {
    Q_OBJECT
public:
    explicit PlugManageViewController(QWidget* parent = nullptr);
    static void registerScreen();

    void setPosition_id(int position) override { position_id = position; }

    void addPlugin(int index) override;
    void delPlugin(int index) override;
    void exchangePlugin(int from, int to) override;
    void doneBtnClicked();
    bool navigationShouldPopOnBackButton() override;

    bool isEditMode() const { return isEditMode_; }
    const QList<PlugManageModel>& showPlugins() const { return choice_->shown(); }
    const QList<PlugManageModel>& hidePlugins() const { return choice_->hidden(); }
    // Whether the lists have been read from the store yet.
    bool isLoaded() const { return choice_->isLoaded(); }

    int position_id = 1;
    QPushButton* doneBtn;
    PulgManagerTitleView* titleViews[2];
    PlugManageTableViewCell* cells[2];

signals:
    // The grids and the shown section's header enter edit mode, or leave it.
    void shakeNotice();
    void noShakeNotice();

protected:
    void viewDidLoad() override;

private:
    void reloadData();

    // Of the sign-in the screen was opened in (empty lists without one).
    PluginChoice* choice_;
    QScrollArea* scrollArea_;
    bool isEditMode_ = false;
};
