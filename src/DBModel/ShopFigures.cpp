/*
 * Turns report numbers into display text with fixed decimals, and splits a group's total into
 * percentage shares.
 */
#include "DBModel/ShopFigures.h"

#include <numeric>

QString ShopFigures::count(double value) {
    return QString::asprintf("%.0f", value);
}

QString ShopFigures::amount(double value) {
    return QString::asprintf("%.2f", value);
}

QString ShopFigures::rate(double value) {
    return QString::asprintf("%.2f%%", value);
}

QStringList ShopFigures::shares(const std::vector<int>& maxima) {
    // The 0LL start makes the sum run in long long, so many large int maxima do not overflow it.
    const long long total = std::accumulate(maxima.begin(), maxima.end(), 0LL);
    QStringList out;
    for (const int max : maxima) {
        // Maxima 3 and 1 total 4 and give "75.00%" and "25.00%"; each share is rounded alone, so
        // three equal ones read "33.33%" and add up to 99.99.
        out.append(rate(total == 0 ? 0.0 : 100.0 * max / static_cast<double>(total)));
    }
    return out;
}
