/*
 * Shows a customer in three text columns with an optional flag in front. The note is passed in
 * beside the model, so the caller settles which text stands for the agent; the consultation time
 * is turned into display text here.
 */
#include "cell/CustomManageCell.h"

#include "DBModel/ShopReportRecords.h"
#include "Utility/NSDate_Extensions.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"

#include <QLabel>

CustomManageCell::CustomManageCell(QWidget* parent) : TableViewCell(kReuseIdentifier, parent) {
    nameLable = new QLabel(this);
    nameLable->setObjectName(QStringLiteral("nameLable"));
    nameLable->setFont(Theme::font(14));
    noteLable = new QLabel(this);
    noteLable->setObjectName(QStringLiteral("noteLable"));
    noteLable->setFont(Theme::font(13));
    noteLable->setStyleSheet(QStringLiteral("color:#666666;"));
    contactTimeLable = new QLabel(this);
    contactTimeLable->setObjectName(QStringLiteral("contactTimeLable"));
    contactTimeLable->setFont(Theme::font(12));
    contactTimeLable->setStyleSheet(QStringLiteral("color:#999999;"));
    contactTimeLable->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    flagImageView = new ImageView(this);
    flagImageView->setContentMode(ImageView::ContentMode::AspectFit);
    // No flag is shown until a model with a mark arrives.
    flagImageView->hide();
    for (QLabel* label : {nameLable, noteLable, contactTimeLable}) {
        // Names and notes are shown as typed, never read as markup.
        label->setTextFormat(Qt::PlainText);
    }
}

void CustomManageCell::fillWithObject(const CustomManageModel& model, const QString& note) {
    nameLable->setText(model.customer);
    noteLable->setText(note);
    contactTimeLable->setText(NSDate_Extensions::dateFromTimerStr(model.lastConsultTime));
    // The numbers differ from those of the conversation row: here 1 is tipsIcon_02 and 2 is
    // tipsIcon_04, while ChatListTableViewCell uses 3 and 2 for the same pictures. A mark must not
    // be passed between the two unconverted.
    if (model.mark == 0) {
        flagImageView->hide();
    } else if (model.mark == 1 || model.mark == 2) {
        flagImageView->setImage(Bundle::imageNamed(model.mark == 1 ? QStringLiteral("tipsIcon_02")
                                                                   : QStringLiteral("tipsIcon_04")));
        flagImageView->show();
    }
}

void CustomManageCell::layoutSubviews() {
    const int w = width();
    flagImageView->setGeometry(10, (height() - 16) / 2, 16, 16);
    // The first 32 pixels belong to the flag and the rest is shared 4 : 3 : 3. At width 332 the
    // name gets 120 and the note and time 90 each; the time is placed from the right edge, 10
    // short of it.
    nameLable->setGeometry(32, 0, (w - 32) * 4 / 10, height());
    noteLable->setGeometry(32 + (w - 32) * 4 / 10, 0, (w - 32) * 3 / 10, height());
    contactTimeLable->setGeometry(w - (w - 32) * 3 / 10 - 10, 0, (w - 32) * 3 / 10, height());
}
