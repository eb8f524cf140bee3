/*
 * Shows a confirmation sheet whose click handler owns the closure to run, while the shared
 * instance only tracks the latest sheet through a QPointer.
 */
#include "UI_Extensions/QWShopAcitonSheet.h"

#include "platform/log/Log.h"
#include "platform/ui/ActionSheet.h"

QWShopAcitonSheet& QWShopAcitonSheet::sharedQWShopAcitonSheet() {
    static QWShopAcitonSheet shared;
    return shared;
}

void QWShopAcitonSheet::showWithTitle(const QString& title, const QString& cancelButtonTitle,
                                      const QString& destructiveButtonTitle, std::function<void()> btnBlock,
                                      QWidget* view) {
    auto* sheet = new ActionSheet(title, cancelButtonTitle, destructiveButtonTitle, {});
    const int destructive = sheet->destructiveButtonIndex();
    sheet->setClickHandler([destructive, block = std::move(btnBlock)](int index) {
        // A negative index does not run the closure even if it equals destructive, so a sheet
        // reporting no such button only logs.
        if (index >= 0 && index == destructive) {
            if (block) {
                block();
            }
        } else {
            Log::info(QStringLiteral("用户取消操作"));
        }
    });
    sharedQWShopAcitonSheet().currentSheet_ = sheet;
    sheet->show(view);
}
