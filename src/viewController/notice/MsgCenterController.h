#pragma once

#include "DBModel/SystemMessageGroupDB.h"
#include "UI_Extensions/QWBaseController.h"

#include <QList>
#include <QMap>

#include <memory>

class QVBoxLayout;
class SystemMessageListCell;
namespace store {
template <class E> class LiveResults;
class Store;
} // namespace store

// The notice centre, root of the notices tab: the notice groups with their
// unread counts, the tab's badge as their sum, and a menu to mark all read or
// clear all. Opening a group resets its count and acknowledges its notices.
// Under ("Main", "NoticeCenterController").
class MsgCenterController : public QWBaseController {
    Q_OBJECT
public:
    explicit MsgCenterController(QWidget* parent = nullptr);
    ~MsgCenterController() override;
    static void registerScreen();

    void setBadge();
    void getMessage();
    void openGroup(const SystemMessageGroupDB& group);
    void navRightBtnClicked();
    void moreMarkAllRead();
    void moreClearMessage();
    // Makes room for the offline banner above the groups while the session is offline.
    void offlineNoti(const QMap<QString, QString>& userInfo);

    QList<SystemMessageListCell*> cells() const { return cells_; }

protected:
    void viewDidLoad() override;

private:
    void reloadData();
    void watchStore();

    QVBoxLayout* rows_;
    QList<SystemMessageListCell*> cells_;
    std::shared_ptr<store::Store> store_;
    std::unique_ptr<store::LiveResults<SystemMessageGroupDB>> resultsController_;
};
