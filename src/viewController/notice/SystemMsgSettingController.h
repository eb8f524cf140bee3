/*
 * Declares a screen that stores no setting itself: the widgets show and change what presenter_
 * holds for the group given at construction.
 */
#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "platform/store/Entity.h"

#include <memory>

class ImageView;
class NoticeGroupSettings;
class QCheckBox;
class QLabel;
class QPushButton;
namespace store {
class Store;
}

// A notice group's settings: its notify switch and the deletion of its notices.
class SystemMsgSettingController : public QWBaseController {
    Q_OBJECT
public:
    SystemMsgSettingController(std::shared_ptr<store::Store> store, store::ObjectId group,
                               QWidget* parent = nullptr);

    void readSystemSetting();
    void tapNotice(bool on);
    void tapClearSysMsg();

    ImageView* imgGroup;
    QLabel* labelName;
    QLabel* labelTip;
    // The constructor makes this a Switch; callers here need only its QCheckBox side, clicked and
    // setChecked.
    QCheckBox* sNotice;
    QPushButton* btnClear;

protected:
    void viewDidLoad() override;

private:
    NoticeGroupSettings* presenter_;
};
