#include "presenter/chat/RecentFaces.h"

#include "DBModel/LastFace.h"
#include "LogicManager/Session.h"
#include "Utility/FaceHelper.h"
#include "platform/dispatch/Clock.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"

RecentFaces::RecentFaces(std::shared_ptr<Session> session, const FaceHelper& faces, QObject* parent)
    : Presenter(parent), session_(std::move(session)), faces_(faces) {}

std::vector<RecentFace> RecentFaces::recent() const {
    const auto store = session_ ? session_->store() : nullptr;
    if (!store) {
        return {};
    }
    std::vector<RecentFace> faces;
    for (const LastFace& row : store->main().fetch<LastFace>(
             {}, {store::desc(&LastFace::date), store::Sort{"id", false}}, kRecentShown)) {
        faces.push_back({row.faceCode.value_or(QString()), row.index.value_or(-1)});
    }
    return faces;
}

bool RecentFaces::use(const QString& code, qint64 index) {
    const auto name = faces_.getFaceTitle(code);
    const auto store = session_ ? session_->store() : nullptr;
    if (!name || !store) {
        Log::info(QStringLiteral("表情使用记录失败:%1").arg(code));
        return false;
    }
    const QDateTime now = Clock::instance().now();
    const bool saved = store->write([&](store::WriteContext& w) {
        LastFace row = w.findOrCreate(&LastFace::faceCode, *name);
        if (!row.index) {
            row.index = index;
        }
        row.date = now;
        w.save(row);
    });
    if (!saved) {
        Log::info(QStringLiteral("表情使用记录保存失败:%1").arg(*name));
    }
    return saved;
}
