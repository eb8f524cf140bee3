#pragma once

#include "UI_Extensions/QWBaseTableController.h"
#include "presenter/Presenter.h"

#include <QImage>

#include <memory>

class ImageView;
class LogicManager;
class OwnProfile;
class QLabel;
class Session;

// The agent's own profile: the avatar (section 0), the nickname, the
// signature and the real-name verification page (section 1). Nickname and
// signature change only once the server has acknowledged them; a new avatar
// shows at once and is uploaded.
class PrivateInfoController : public QWBaseTableController {
    Q_OBJECT
public:
    static constexpr int kMaxNickLength = 20;
    static constexpr int kMaxSignLength = 50;
    static constexpr int kAvatarSize = 60;

    // Opened from the settings tab, which hands over its sign-in (null before any) and the facade.
    PrivateInfoController(std::shared_ptr<Session> session, LogicManager& logic);
    ~PrivateInfoController() override;

    // The validation of the nickname and signature dialogs: the toast for a
    // refused text, or "" when the text may be sent. Lengths in UTF-16 units.
    static QString nickRefusal(const QString& text);
    static QString signRefusal(const QString& text);
    // The middle square of the picture.
    static QImage squareCrop(const QImage& image);

    // Outlets.
    ImageView* imgHead;
    QLabel* labelNick;
    QLabel* labelSign;
    QLabel* labelRealName;

    // Actions.
    // Shows the picture source for the avatar; true for the album, false for the camera.
    void getPictre(bool album);
    // A picture taken or chosen: cropped square, shown at once and uploaded.
    void didPickImage(const QImage& image);
    void setNick(const QString& nick);
    void setSign(const QString& sign);

    int numberOfSectionsInTableView(TableView* tableView) override { return 2; }
    int numberOfRowsInSection(TableView* tableView, int section) override { return section == 1 ? 3 : 1; }
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForHeaderInSection(TableView* tableView, int section) override { return 12; }
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    TableViewCell* makeCell(const QString& identifier, const IndexPath& indexPath);
    // The text dialog of the nickname (true) or the signature.
    void editText(bool nick);

    // The agent's profile in the sign-in the screen was opened in; it outlives the screen until the
    // changes still out have answered.
    HeldPresenter<OwnProfile> profile_;
    LogicManager& logic_;
};
