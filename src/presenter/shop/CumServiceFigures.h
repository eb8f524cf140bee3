#pragma once

#include "DBModel/ShopReportRecords.h"
#include "presenter/Presenter.h"
#include "presenter/shop/FiguresLoad.h"

#include <QDate>
#include <QHash>
#include <QStringList>

#include <memory>

class Session;
class QJsonObject;

// Agent statistics: the service figures of the shop, a group or an agent for
// one day and for the month up to it, as two cards. The scope filter is
// locked to the signed-in agent when the agent list's reply carries level 27
// or 17. Each figures request carries a generation: a reply for a day or a
// scope no longer shown is dropped. The cards show only once both came (state).
class CumServiceFigures : public Presenter {
    Q_OBJECT
public:
    // Where the signed-in agent and his shop are read.
    // The shop record and the agent's row are read from the session the screen was opened in.
    explicit CumServiceFigures(std::shared_ptr<Session> session, QObject* parent = nullptr);

    QDate shownDay() const { return day_; }
    // 0 the day's card, 1 the month's.
    const CumServiceDetailModel& card(int index) const { return cards_[index == 0 ? 0 : 1]; }
    FiguresLoad::State state() const { return load_.state(); }
    bool filterLocked() const { return locked_; }
    // What the scope filter shows: a scope, or the agent it is locked to.
    QString filterName() const { return filterName_; }
    // The scope rows, shop first, then groups, then agents.
    QStringList filterRows() const;
    int filterIndex() const { return filterIndex_; }
    QString currentWaiter() const { return currentWaiter_; }
    QString groupId() const { return groupId_; }

    // Asks for the agent list (the scopes and the lock) and today's cards.
    void load();
    // Loads the day card and the month-to-date card for the day.
    void showDay(const QDate& day);
    void showPreviousDay();
    // Asks for the day shown again (after a failure).
    void retry();
    // The scope row chosen in the picker (its index there and its name).
    void chooseFilter(int index, const QString& name);
    void takeAgentList(const QJsonObject& reply);

signals:
    void dayChanged();
    // The filter's text or lock changed.
    void filterChanged();
    // An answer came: a card, or that it could not be had (state).
    void cardsChanged();
    // The cards are being asked for: until both come none shows.
    void loadingStarted();

private:
    void requestCard(int index, const QDate& from, const QDate& to);

    const std::shared_ptr<Session> session_;
    CumServiceDetailModel cards_[2];
    QHash<QString, CumServiceFilterModel> filters_;
    bool locked_ = false;
    QString filterName_;
    int filterIndex_ = 0;
    QString currentWaiter_;
    QString groupId_;
    QDate day_;
    int generation_ = 0;
    FiguresLoad load_;
};
