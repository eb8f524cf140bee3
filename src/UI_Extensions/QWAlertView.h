#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

#include "platform/ui/AlertView.h"

// An alert with a cancel and a sure button and any number of further buttons,
// each with its closure. It removes itself 0.2 s after a button is tapped.
class QWAlertView : public QObject {
    Q_OBJECT
public:
    using Block = std::function<void()>;

    QWAlertView(const QString& title, const QString& message, const QString& cancelTitle, Block cancelBlock,
                const QString& sureTitle, Block sureBlock);

    void addButtonWithTitle(const QString& title, Block block);
    void show();
    void close();
    AlertView* alertView() const { return alertView_; }

private:
    struct Entry {
        QString title;
        Block block;
    };
    void clicked(int index);

    QPointer<AlertView> alertView_;
    Block cancelBlcok_;
    Block sureBlock_;
    int cancelIndex_ = -1;
    int sureIndex_ = -1;
    QList<Entry> array_;
};
