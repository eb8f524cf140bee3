#pragma once

#include "DBModel/ShortReplyGroupDB.h"
#include "UI_Extensions/QWBaseController.h"
#include "platform/ui/PickerSheet.h"
#include "presenter/quickreply/QuickReplyList.h"

#include <QPointer>

#include <vector>

class QPlainTextEdit;
class QPushButton;

// Where the agent adds a quick-reply phrase to a group of his choice, or a
// new group, through its QuickReplyList: each change goes to the server first
// and is stored once the server accepted it; the panels follow the store. With
// no group stored there is nothing to attach a phrase to, so "保存" stays
// hidden until a group exists.
class AddShortController : public QWBaseController {
    Q_OBJECT
public:
    static constexpr int kMaxGroupNameLength = QuickReplyList::kMaxGroupNameLength;

    explicit AddShortController(QWidget* parent = nullptr);
    // Under ("Main", "AddShortController").
    static void registerScreen();

    // Opens the new-group dialog.
    void tapAddGroup();
    // Shows the group picker.
    void tapGroup();
    // Adds the typed phrase to the chosen group.
    void save();
    // Re-reads the groups and, on the next pass of the main queue, chooses the preselected one.
    void reloadPicker();
    // Creates the group on the server, then in the store, and chooses it.
    void addGroupNameToSer(const QString& name);
    void addRightButton();
    void removeRightButton();

    // The refusal of a new group's name among the existing names, "" when it is accepted.
    static QString groupNameRefusal(const QString& name, const std::vector<ShortReplyGroupDB>& groups);

    const std::vector<ShortReplyGroupDB>& shortGroups() const { return shortGroups_; }
    int selectGroup() const { return selectGroup_; }
    PickerSheet* picker() const { return picker_; }

    // Outlets.
    QPlainTextEdit* textInput;
    QPushButton* btnGroup;
    QPushButton* btnChooseGroup;
    QPushButton* btnAddGroup;

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textChanged();
    void chooseGroup(int index);

    // The new group or phrase is told also once the screen has gone.
    HeldPresenter<QuickReplyList> list_;
    QPointer<PickerSheet> picker_;
    std::vector<ShortReplyGroupDB> shortGroups_;
    int selectGroup_ = 0;
    QString lastAddGroup_;
};
