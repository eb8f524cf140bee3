/*
 * Maps the index of a tapped alert button back to its closure. The constructor keeps the indices
 * of the cancel and sure buttons, while buttons added later are found again by their text. A tap
 * runs the closure, if there is one, and then schedules the deletion of this object.
 */
#include "UI_Extensions/QWAlertView.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

#include <QPushButton>

QWAlertView::QWAlertView(const QString& title, const QString& message, const QString& cancelTitle,
                         Block cancelBlock, const QString& sureTitle, Block sureBlock)
    : QObject(Window::mainWindow()), cancelBlcok_(std::move(cancelBlock)), sureBlock_(std::move(sureBlock)) {
    alertView_ = new AlertView(title, message);
    // An empty title adds no button and leaves its index at -1.
    if (!cancelTitle.isEmpty()) {
        cancelIndex_ = alertView_->addButton(cancelTitle);
    }
    if (!sureTitle.isEmpty()) {
        sureIndex_ = alertView_->addButton(sureTitle);
    }
    alertView_->setClickHandler([this](int index) { clicked(index); });
}

void QWAlertView::addButtonWithTitle(const QString& title, Block block) {
    if (!alertView_) {
        return;
    }
    alertView_->addButton(title);
    array_.append({title, std::move(block)});
}

void QWAlertView::show() {
    if (alertView_) {
        alertView_->show(Window::mainWindow());
    }
}

void QWAlertView::clicked(int index) {
    Block block;
    if (index == cancelIndex_) {
        block = cancelBlcok_;
    } else if (index == sureIndex_) {
        block = sureBlock_;
    } else if (QPushButton* button = alertView_ ? alertView_->button(index) : nullptr) {
        for (const Entry& entry : array_) {
            // The first entry with the button's text wins, so added buttons need distinct titles.
            if (entry.title == button->text()) {
                block = entry.block;
                break;
            }
        }
    }
    if (block) {
        block();
    }
    close();
}

void QWAlertView::close() {
    // The parent window may delete this object during the delay; the QPointer is then null.
    dispatch::runOnMainAfter(200, [self = QPointer<QWAlertView>(this)] {
        if (self) {
            self->deleteLater();
        }
    });
}
