#pragma once

#include "platform/ui/TableViewCell.h"

struct OperateModel;
class ImageView;
class QLabel;

// The cards of the business overview: an icon column with the card's name on
// its colour, then the card's figures, each above its caption. OperateCellTwo
// (traffic and sales) holds four figures, OperateCellOne (conversion and
// return visits) two.
class OperateCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr int kIconColumn = 80;

    // By card type 1 to 4; another type reads as type 1.
    static QString getViewBackgroundColorByType(int type);
    static QString getIconImageNameByType(int type);
    static QString getIconNameByType(int type);
    // The figure texts and captions of a card, in the order top left, top right,
    // bottom left, bottom right (two for types 3 and 4).
    static QStringList figureTexts(const OperateModel& model);
    static QStringList captions(int type);

    void fillWithObject(const OperateModel& model);

    QLabel* iconName;
    ImageView* iconImageView;
    QList<QLabel*> figureLabels;
    QList<QLabel*> captionLabels;

protected:
    OperateCell(const QString& identifier, int figures, QWidget* parent);
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* iconBackgroundView_;
};

class OperateCellTwo : public OperateCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("OperateCellTwo");
    static constexpr int kHeight = 120;
    explicit OperateCellTwo(QWidget* parent = nullptr) : OperateCell(kReuseIdentifier, 4, parent) {}
};

class OperateCellOne : public OperateCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("OperateCellOne");
    static constexpr int kHeight = 60;
    explicit OperateCellOne(QWidget* parent = nullptr) : OperateCell(kReuseIdentifier, 2, parent) {}
};
