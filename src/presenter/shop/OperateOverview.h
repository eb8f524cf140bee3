#pragma once

#include "DBModel/ShopReportRecords.h"
#include "presenter/Presenter.h"

#include <QDate>
#include <QList>
#include <memory>

class QJsonObject;
class Session;

// Business overview: traffic, sales, conversion and return visits of one day,
// or of the week (from Monday) or the month (from the 1st) up to the day shown,
// as four cards. Each request carries a generation: only the reply of the
// range asked for last is taken.
class OperateOverview : public Presenter {
    Q_OBJECT
public:
    // The requests go as the session's agent (none: they have no address and fail).
    explicit OperateOverview(std::shared_ptr<Session> session, QObject* parent = nullptr);

    QDate shownDay() const { return day_; }
    QDate startDay() const { return start_; }
    QDate endDay() const { return end_; }
    // Always four, empty until a reply came.
    const QList<OperateModel>& cards() const { return cards_; }

    // The day alone (also from the date picker).
    void showDay(const QDate& day);
    // The day before the one shown.
    void showPreviousDay();
    // The week or the month up to the day shown; the day shown stays.
    void showWeek();
    void showMonth();

    // The four cards of a reply's body.
    static QList<OperateModel> cardsFrom(const QJsonObject& body);

signals:
    // The day shown changed (its label follows).
    void dayChanged();
    void cardsChanged();

private:
    const std::shared_ptr<Session> session_;
    void request(const QDate& start, const QDate& end);

    QDate day_;
    QDate start_;
    QDate end_;
    int generation_ = 0;
    QList<OperateModel> cards_;
};
