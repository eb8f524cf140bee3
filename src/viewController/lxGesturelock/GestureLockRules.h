#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

// The gesture lock's rules, free of any widget: how a drawing becomes a
// passcode, where the nodes sit, when a set-up drawing is accepted and how
// many tries an entry screen starts with.
namespace GestureLockRules {

// Node numbers in drawing order, written in decimal and joined by ",".
QString passcode(const QList<int>& nodes);
// The nodes a preview shows for a passcode: each piece's integer value (0 for
// a non-numeric piece), skipping values outside 0 .. nodeCount - 1.
QList<int> previewNodes(const QString& passcode, int nodeCount);

// The pad's content size for a screen class: 240 x 200 on the 3.5-inch
// retina class, 250 x 250 on the 4-inch class, 270 x 270 otherwise.
QSizeF contentSize(unsigned resolution);
// Frame of node `index` in the content view: the outer nodes touch the edges
// and the gaps share what is left. A single row or column has no gap.
QRectF nodeFrame(int index, QSizeF content, QSizeF button, int nodeCount, int perRow);

// A set-up pattern needs four nodes: seven characters of passcode.
constexpr int kMinimumPasscodeLength = 7;

enum class SetupOutcome {
    FirstAccepted, // the first drawing is kept; ask for it again
    TooShort,      // first drawing under four nodes
    Confirmed,     // second drawing equals the first: set-up done
    Mismatch,      // second drawing differs; the first one stays
};
// What a finished drawing means on the set-up screen, given the accepted
// first drawing (empty until there is one).
SetupOutcome setupOutcome(const QString& firstDrawing, const QString& passcode);

// Tries an entry screen starts with: the record's "KUserGesError", 5 when the
// record or the value is missing, never below 0.
int initialTries(const QVariantMap& account);
constexpr int kDefaultTries = 5;

} // namespace GestureLockRules
