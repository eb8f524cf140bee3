#include "app/AppDelegate.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/log/ErrorReporter.h"

#include <QWidget>

namespace {
AppDelegate* sharedDelegate = nullptr;
}

AppDelegate::AppDelegate() : window_(std::make_unique<QWidget>()) {
    sharedDelegate = this;
    window_->setWindowTitle(QStringLiteral("千牛工作台"));
    window_->resize(375, 667);
}

AppDelegate::~AppDelegate() {
    if (sharedDelegate == this) {
        sharedDelegate = nullptr;
    }
}

AppDelegate* AppDelegate::shared() {
    return sharedDelegate;
}

void AppDelegate::safeMainBlock(const std::function<void()>& block) {
    dispatch::runOnMainSync(block);
}

void AppDelegate::executeInMain(const std::function<void()>& block) {
    dispatch::runOnMainSync(block);
}

void AppDelegate::reportRequestError(const QString& name, const QString& type, const QString& errorType,
                                     const QString& remark) {
    ErrorReporter::report(name, type, errorType, remark);
}

void AppDelegate::showWindow() {
    window_->show();
}
