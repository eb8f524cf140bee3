/*
 * Ties up to four titles and closures to one ActionSheet and turns a tapped index back into the
 * matching closure. The constructor builds the sheet, show colours its buttons and displays it,
 * and clicked runs the closure and then close, which has this object deleted later. Callers
 * therefore don't delete what the static functions return, and must not keep using that pointer
 * after a tap.
 */
#include "UI_Extensions/QWActionSheet.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Window.h"

QWActionSheet::QWActionSheet(const QString& title, const QString& cancelTitle, Block cancelBlock,
                             const QString& sureTitle, Block sureBlock, const QString& destructiveButtonTitle,
                             Block destructiveButtonBlock, const QString& otherTitle, Block otherBlock)
    : QObject(Window::mainWindow()), cancelBlock_(std::move(cancelBlock)), sureBlock_(std::move(sureBlock)),
      destructiveButtonBlock_(std::move(destructiveButtonBlock)), otherBlock_(std::move(otherBlock)) {
    // The further buttons end at the first missing title, as the phone's list does.
    QStringList others;
    // The order matters to clicked, which takes the first further button as sure and the second as
    // other. With an empty sure title and "A" as the other title, "A" is left out; added alone, it
    // would run the sure closure.
    if (!sureTitle.isEmpty()) {
        others << sureTitle;
        if (!otherTitle.isEmpty()) {
            others << otherTitle;
        }
    }
    sheet_ = new ActionSheet(title, cancelTitle, destructiveButtonTitle, others);
    sheet_->setClickHandler([this](int index) { clicked(index); });
}

QWActionSheet* QWActionSheet::showActionSheetWithTitle(const QString& title, const QString& cancelTitle,
                                                       Block cancelBlock, const QString& sureTitle,
                                                       Block sureBlock, const QString& destructiveButtonTitle,
                                                       Block destructiveButtonBlock,
                                                       const QString& otherTitle, Block otherBlock) {
    auto* sheet = new QWActionSheet(title, cancelTitle, std::move(cancelBlock), sureTitle,
                                    std::move(sureBlock), destructiveButtonTitle,
                                    std::move(destructiveButtonBlock), otherTitle, std::move(otherBlock));
    sheet->show();
    return sheet;
}

QWActionSheet* QWActionSheet::showActionSheetWithStyle(int, const QString& title, const QString& cancelTitle,
                                                       Block cancelBlock, const QString& sureTitle,
                                                       Block sureBlock, const QString& otherTitle,
                                                       Block otherBlock) {
    return showActionSheetWithTitle(title, cancelTitle, std::move(cancelBlock), sureTitle,
                                    std::move(sureBlock), {}, {}, otherTitle, std::move(otherBlock));
}

void QWActionSheet::show() {
    // The QPointer turns null when the sheet has been destroyed, and there is nothing left to
    // show.
    if (!sheet_) {
        return;
    }
    for (int i = 0; i < sheet_->numberOfButtons(); ++i) {
        if (sheet_->buttonTitle(i) != QStringLiteral("取消")) {
            sheet_->setButtonTitleColor(i, Qt::darkGray);
        }
    }
    sheet_->show(Window::mainWindow());
}

void QWActionSheet::clicked(int index) {
    Log::info(QStringLiteral("select:%1").arg(index));
    Block block;
    if (index == sheet_->cancelButtonIndex()) {
        block = cancelBlock_;
    } else if (index == sheet_->destructiveButtonIndex()) {
        block = destructiveButtonBlock_;
    } else if (index == sheet_->firstOtherButtonIndex()) {
        block = sureBlock_;
    } else if (index == sheet_->firstOtherButtonIndex() + 1) {
        block = otherBlock_;
    }
    // A button may come without a closure, and calling an empty std::function throws. The tap
    // still closes the sheet.
    if (block) {
        block();
    }
    close();
}

void QWActionSheet::close() {
    // Deletion waits for the event loop because clicked may still be running on this object. The
    // QPointer covers the case that the main window, its parent, has deleted it before the queued
    // call runs.
    dispatch::runOnMain([self = QPointer<QWActionSheet>(this)] {
        if (self) {
            self->deleteLater();
        }
    });
}
