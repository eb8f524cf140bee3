/*
 * Turns drawings into passcode strings and back, lays out the node grid, and decides set-up
 * results and starting tries. The functions keep no state, so a caller passes in what it
 * remembers, such as the first drawing. The passcode format ties them together: previewNodes
 * parses what passcode writes, and setupOutcome measures its length.
 */
#include "viewController/lxGesturelock/GestureLockRules.h"

#include <QStringList>

#include <cmath>

namespace GestureLockRules {

QString passcode(const QList<int>& nodes) {
    QStringList parts;
    for (int node : nodes) {
        parts.append(QString::number(node));
    }
    return parts.join(QLatin1Char(','));
}

QList<int> previewNodes(const QString& passcode, int nodeCount) {
    QList<int> nodes;
    for (const QString& piece : passcode.split(QLatin1Char(','))) {
        const int value = piece.toInt(); // 0 for a piece that is no number
        if (value >= 0 && value < nodeCount) {
            nodes.append(value);
        }
    }
    return nodes;
}

QSizeF contentSize(unsigned resolution) {
    switch (resolution) {
    case 2:
        return {240, 200};
    case 3:
        return {250, 250};
    default:
        return {270, 270};
    }
}

// Example: 9 nodes of 60 x 60, 3 per row, in 270 x 270 leave gaps of 45. Node 5 is row 1, column
// 2, so it sits at x 210, y 105 and its right edge meets 270.
QRectF nodeFrame(int index, QSizeF content, QSizeF button, int nodeCount, int perRow) {
    const int columns = std::max(perRow, 1);
    const int rows = int(std::ceil(double(nodeCount) / double(columns)));
    const double hGap = columns > 1 ? (content.width() - button.width() * columns) / (columns - 1) : 0;
    const double vGap = rows > 1 ? (content.height() - button.height() * rows) / (rows - 1) : 0;
    const int row = index / columns;
    const int column = index % columns;
    // Single precision as the layout has always used, then down to whole points.
    const float x = std::floor(float(button.width() + hGap) * float(column));
    const float y = std::floor(float(button.height() + vGap) * float(row));
    return {x, y, button.width(), button.height()};
}

SetupOutcome setupOutcome(const QString& firstDrawing, const QString& passcode) {
    if (firstDrawing.isEmpty()) {
        // The length stands for four nodes while node numbers have one digit: "0,1,2,3" is seven
        // characters, but "10,11,12" is eight with three nodes.
        return passcode.size() >= kMinimumPasscodeLength ? SetupOutcome::FirstAccepted
                                                         : SetupOutcome::TooShort;
    }
    return passcode == firstDrawing ? SetupOutcome::Confirmed : SetupOutcome::Mismatch;
}

int initialTries(const QVariantMap& account) {
    const QVariant value = account.value(QStringLiteral("KUserGesError"));
    bool ok = false;
    const int tries = value.toInt(&ok);
    // A missing or unreadable count gives the full number rather than locking the agent out.
    return ok ? std::max(tries, 0) : kDefaultTries;
}

} // namespace GestureLockRules
