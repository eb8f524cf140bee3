#pragma once

#include <QPointer>
#include <QString>

#include <functional>

#include "platform/ui/ActionSheet.h"
class QWidget;

// The one-question confirmation sheet (delete, clear, log out): only the
// destructive button runs the closure. Each sheet keeps its own closure, so
// answering an earlier sheet never runs a later one's action.
class QWShopAcitonSheet {
public:
    static QWShopAcitonSheet& sharedQWShopAcitonSheet();

    static void showWithTitle(const QString& title, const QString& cancelButtonTitle,
                              const QString& destructiveButtonTitle, std::function<void()> btnBlock,
                              QWidget* view);

    // The sheet shown last, while it is open.
    ActionSheet* currentSheet() const { return currentSheet_; }

private:
    QWShopAcitonSheet() = default;
    QPointer<ActionSheet> currentSheet_;
};
