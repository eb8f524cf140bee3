#pragma once

#include "presenter/Presenter.h"

#include <QString>

#include <memory>
#include <vector>

class FaceHelper;
class Session;

// One face of the recent tab: its image name and its position in the face table.
struct RecentFace {
    QString faceCode;
    qint64 index = -1;

    friend bool operator==(const RecentFace&, const RecentFace&) = default;
};

// The faces this agent used last, kept in the session's store: one row per face ever chosen,
// dated by its last use. Nothing deletes a row; the recent tab shows the newest only.
class RecentFaces : public Presenter {
    Q_OBJECT
public:
    // Newest recent faces shown.
    static constexpr int kRecentShown = 20;

    // Without a session (or once it has no store) nothing is read or recorded.
    RecentFaces(std::shared_ptr<Session> session, const FaceHelper& faces, QObject* parent = nullptr);

    // The newest faces, at most kRecentShown, newest first. Main thread.
    std::vector<RecentFace> recent() const;
    // Records the face (send code, table position) as used now: its row is made the first time,
    // keeping that position, and dated again after. False when nothing was recorded.
    bool use(const QString& code, qint64 index);

private:
    const std::shared_ptr<Session> session_;
    const FaceHelper& faces_;
};
