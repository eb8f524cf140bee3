#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// How the shop reports write their figures, and the agents' shares of a group.
class ShopFigures {
public:
    // "%.0f": counts.
    static QString count(double value);
    // "%.2f": amounts.
    static QString amount(double value);
    // "%.2f%%": rates that arrive as percentages.
    static QString rate(double value);
    // Each maximum's share of the total, written as a rate; every share is
    // "0.00%" when the total is 0.
    static QStringList shares(const std::vector<int>& maxima);
};
