#pragma once

#include "DBModel/ShopReportRecords.h"
#include "presenter/Presenter.h"
#include "presenter/shop/FiguresLoad.h"

#include <QDate>
#include <QList>
#include <memory>

class QJsonObject;
class Session;

// Business overview: traffic, sales, conversion and return visits of one day,
// or of the week (from Monday) or the month (from the 1st) up to the day shown,
// as four cards. Each request carries a generation: only the reply of the
// range asked for last is taken. The cards are shown only once they came (state): a
// range asked or failed is never a row of zeros.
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
    // Whether the cards hold the figures of the range shown (Shown), are being asked for, or could not be.
    FiguresLoad::State state() const { return load_.state(); }

    // The day alone (also from the date picker).
    void showDay(const QDate& day);
    // The day before the one shown.
    void showPreviousDay();
    // The week or the month up to the day shown; the day shown stays.
    void showWeek();
    void showMonth();
    // Asks for the range shown again (after a failure).
    void retry();

    // The four cards of a reply's body.
    static QList<OperateModel> cardsFrom(const QJsonObject& body);

signals:
    // The day shown changed (its label follows).
    void dayChanged();
    // An answer came: the cards, or that they could not be had (state).
    void cardsChanged();
    // The cards are being asked for: until they come none shows.
    void loadingStarted();

private:
    const std::shared_ptr<Session> session_;
    void request(const QDate& start, const QDate& end);

    QDate day_;
    QDate start_;
    QDate end_;
    int generation_ = 0;
    FiguresLoad load_;
    QList<OperateModel> cards_;
};
