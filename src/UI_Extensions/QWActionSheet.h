#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

#include "platform/ui/ActionSheet.h"

// A sheet of up to four buttons (cancel, destructive, sure, other), each with
// its own closure. It lives in the key window until a button is tapped, and
// then removes itself. Every title except "取消" is shown in dark grey.
class QWActionSheet : public QObject {
    Q_OBJECT
public:
    using Block = std::function<void()>;

    QWActionSheet(const QString& title, const QString& cancelTitle, Block cancelBlock,
                  const QString& sureTitle, Block sureBlock, const QString& destructiveButtonTitle,
                  Block destructiveButtonBlock, const QString& otherTitle, Block otherBlock);

    static QWActionSheet* showActionSheetWithTitle(const QString& title, const QString& cancelTitle,
                                                   Block cancelBlock, const QString& sureTitle,
                                                   Block sureBlock, const QString& destructiveButtonTitle,
                                                   Block destructiveButtonBlock, const QString& otherTitle,
                                                   Block otherBlock);
    // Without a destructive button; the style is not used.
    static QWActionSheet* showActionSheetWithStyle(int style, const QString& title,
                                                   const QString& cancelTitle, Block cancelBlock,
                                                   const QString& sureTitle, Block sureBlock,
                                                   const QString& otherTitle, Block otherBlock);

    void show();
    void close();
    ActionSheet* sheet() const { return sheet_; }

private:
    void clicked(int index);

    QPointer<ActionSheet> sheet_;
    Block cancelBlock_;
    Block sureBlock_;
    Block destructiveButtonBlock_;
    Block otherBlock_;
};
