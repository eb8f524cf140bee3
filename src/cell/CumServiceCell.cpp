/*
 * Shows an agent's name, share and maximum, with buttons that ask for the maximum to go up or
 * down. A press only tells the delegate which cell it came from; the number and the buttons'
 * enabled state change when fillWithObject is called with a new model.
 */
#include "cell/CumServiceCell.h"

#include "DBModel/ShopReportRecords.h"
#include "platform/ui/Theme.h"

#include <QLabel>
#include <QPushButton>

CumServiceCell::CumServiceCell(QWidget* parent) : TableViewCell(kReuseIdentifier, parent) {
    setSelectionStyle(SelectionStyle::None);
    nameLable = new QLabel(this);
    percentLable = new QLabel(this);
    numLable = new QLabel(this);
    numLable->setAlignment(Qt::AlignCenter);
    numLable->setStyleSheet(QStringLiteral("border:1px solid #DBDFE4;"));
    for (QLabel* label : {nameLable, percentLable, numLable}) {
        label->setFont(Theme::font(14));
        // Names and rates are shown literally, even if they contain markup.
        label->setTextFormat(Qt::PlainText);
    }
    nameLable->setObjectName(QStringLiteral("nameLable"));
    percentLable->setObjectName(QStringLiteral("percentLable"));
    numLable->setObjectName(QStringLiteral("numLable"));
    delBtn = new QPushButton(QStringLiteral("－"), this);
    delBtn->setObjectName(QStringLiteral("delBtn"));
    addBtn = new QPushButton(QStringLiteral("＋"), this);
    addBtn->setObjectName(QStringLiteral("addBtn"));
    for (QPushButton* b : {delBtn, addBtn}) {
        b->setFont(Theme::font(16));
        b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #DBDFE4;background:white;}"
                                        "QPushButton:disabled{color:#CCCCCC;}"));
    }
    // The delegate is looked up at the press, so it can be set or replaced after construction;
    // without one the press does nothing.
    connect(addBtn, &QPushButton::clicked, this, [this] {
        if (delegate) {
            delegate->cumServiceCellAddBtnClicked(this);
        }
    });
    connect(delBtn, &QPushButton::clicked, this, [this] {
        if (delegate) {
            delegate->cumServiceCellDelBtnClicked(this);
        }
    });
}

void CumServiceCell::fillWithObject(const CumServiceModel& model) {
    nameLable->setText(model.name);
    percentLable->setText(model.serverRate);
    numLable->setText(QString::number(model.maxServer));
    // Keeps requests inside 0 to kMaxServer: at 50 plus is disabled, at 0 minus is, and in between
    // both work.
    addBtn->setEnabled(model.maxServer < kMaxServer);
    delBtn->setEnabled(model.maxServer > 0);
}

void CumServiceCell::layoutSubviews() {
    const int w = width();
    const int h = height();
    nameLable->setGeometry(15, 0, w * 4 / 10 - 15, h);
    percentLable->setGeometry(w * 4 / 10, 0, w * 2 / 10, h);
    // The controls are placed from the right edge inwards and touch each other. At width 320 the
    // right end is 310, plus starts at 282, the number at 242 and minus at 214, while the share's
    // column ends at 192.
    const int right = w - 10;
    addBtn->setGeometry(right - 28, (h - 26) / 2, 28, 26);
    numLable->setGeometry(right - 28 - 40, (h - 26) / 2, 40, 26);
    delBtn->setGeometry(right - 28 - 40 - 28, (h - 26) / 2, 28, 26);
}
