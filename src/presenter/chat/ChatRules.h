#pragma once

#include "protocol/MessageKind.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

// The chat screen's rules as plain functions, so that tests check them
// without a window: presence texts, header fitting, time lines, the row kind
// of a message, the pull that loads history, the offsets of stored messages
// sent with a history request, and the row geometry that follows from them.
namespace ChatRules {

// Seconds between two rows from which the lower one shows its time line.
constexpr qint64 kTimeLineGap = 1800;
// The pull below this content offset (points, strictly) loads history.
constexpr double kPullToLoad = -69.0;
// Rows added to the window per page.
constexpr int kPageRows = 10;

// The presence text of a colleague; nothing where the label keeps its text.
std::optional<QString> mateStatusText(qint64 presence);
// The status text of a customer, and the label built from it and the client type.
QString clientStatusText(qint64 presence);
QString clientStatusLabel(const QString& statusText, const QString& clientType);

// The header's name fitted into a title view of the given width, the presence
// icon (10 wide) and the name 8 apart, both centred.
struct HeaderLayout {
    double nameWidth = 0;
    double statusLeft = 0; // left margin of the presence icon
    double nameLeft = 0;   // left margin of the name
};
// textWidth: the name measured in the 16-point system font.
HeaderLayout headerLayout(double textWidth, double titleWidth);

// Whether the row shows its time line.
bool showsTimeLine(int row, bool isTransferTip, const QDateTime& date, const QDateTime& previousDate);

// The row that shows a message. This one list makes both the enum and kCellKinds, so a row kind
// cannot go without its cell.
#define QW_CHAT_CELL_KINDS(X)                                                                                \
    X(TransferTip)                                                                                           \
    X(SenderImage)                                                                                           \
    X(OrderCard)                                                                                             \
    X(GoodsCard)                                                                                             \
    X(SenderLink)                                                                                            \
    X(SenderText)                                                                                            \
    X(RecverImage)                                                                                           \
    X(RecverVoice)                                                                                           \
    X(RecverLink)                                                                                            \
    X(RecverText)

enum class CellKind {
#define QW_CHAT_CELL_KIND_ENUMERATOR(name) name,
    QW_CHAT_CELL_KINDS(QW_CHAT_CELL_KIND_ENUMERATOR)
#undef QW_CHAT_CELL_KIND_ENUMERATOR
};
// Every row kind, in order: the chat screen registers a cell for each.
inline constexpr std::array kCellKinds = {
#define QW_CHAT_CELL_KIND_ITEM(name) CellKind::name,
    QW_CHAT_CELL_KINDS(QW_CHAT_CELL_KIND_ITEM)
#undef QW_CHAT_CELL_KIND_ITEM
};
static_assert(int(kCellKinds.back()) + 1 == int(kCellKinds.size()), "every row kind, in order");

struct MessageFacts {
    bool transferTip = false;
    bool sentByMe = false;
    bool picture = false;
    bool voice = false;
    bool hasExtendInfo = false;
    bool chatInfo = false; // the extend info is an order or goods card
    QString order;         // the card's order number
};
// The row of a message of that kind. The agent's own voice messages (from history or another
// client) get the received voice row.
CellKind cellKind(MessageKind kind, const MessageFacts& facts);
// The same with the kind told by the flags, as for a row stored before rows kept their kind.
CellKind cellKind(const MessageFacts& facts);
// The reuse identifier: the row class's name.
QString cellIdentifier(CellKind kind);

// Follows the table's content offset and tells when a pull should load history:
// below the threshold, while moving down, with no load running.
class PullDetector {
public:
    // Answers true when this offset starts a load.
    bool scrolled(double offsetY, bool loading);

private:
    double oldOffset_ = 0;
};

// The offsets text of a history request: for each stored row (newest first, at
// most ten) base minus its server number, joined with ","; base 0 when absent.
QString existMidText(std::optional<qint64> base, const std::vector<qint64>& storedMids);

// Card prices: every "&yen;" becomes "¥".
QString decodedPriceString(const QString& price);

// The voice bubble's length for a clip on a screen of this width: grows with the
// clip, at least 50, and never wider than the row leaves room for.
double voiceBubbleLength(qint64 seconds, double screenWidth);
// The loudspeaker picture's index (0..2 of icon_horn01..03) at this second of playback.
int voiceFrameIndex(qint64 playSecond);

// The goods-page address in a message text, or the text itself when it holds none.
QString matchedAddress(const QString& text);

// A web plugin's address with its parameters (name and value, in order): each value
// percent-encoded, joined on with "?", or with "&" when the address already has a
// query, ahead of any fragment; the address unchanged without parameters.
QString pluginAddress(const QString& requestUrl, const std::vector<std::pair<QString, QString>>& parameters);

} // namespace ChatRules
