#include "presenter/chat/ChatRules.h"

#include "Utility/NSString_Extensions.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace ChatRules {

std::optional<QString> mateStatusText(qint64 presence) {
    switch (presence) {
    case 0:
        return QStringLiteral("离线");
    case 1:
        return QStringLiteral("在线");
    case 3:
    case 4:
        return QStringLiteral("挂起");
    case 6:
        return QStringLiteral("离开");
    default:
        return std::nullopt;
    }
}

QString clientStatusText(qint64 presence) {
    switch (presence) {
    case 1:
        return QStringLiteral("在线");
    case 2:
        return QStringLiteral("忙碌");
    case 3:
        return QStringLiteral("挂起");
    case 4:
        return QStringLiteral("请勿打扰");
    case 6:
        return QStringLiteral("离开");
    default:
        return QStringLiteral("离线");
    }
}

QString clientStatusLabel(const QString& statusText, const QString& clientType) {
    if (statusText == QStringLiteral("离线")) {
        return statusText;
    }
    if (clientType == QStringLiteral("pc")) {
        return QStringLiteral("PC") + statusText;
    }
    if (clientType == QStringLiteral("ios") || clientType == QStringLiteral("android")) {
        return QStringLiteral("手机") + statusText;
    }
    if (clientType == QStringLiteral("comet")) {
        return QStringLiteral("WEB") + statusText;
    }
    return statusText;
}

HeaderLayout headerLayout(double textWidth, double titleWidth) {
    HeaderLayout layout;
    layout.nameWidth = textWidth + 3;
    if (layout.nameWidth + 18 > titleWidth) {
        layout.nameWidth = titleWidth - 18;
    }
    layout.statusLeft = (titleWidth - 10 - 8 - layout.nameWidth) / 2;
    layout.nameLeft = layout.statusLeft + 18;
    return layout;
}

bool showsTimeLine(int row, bool isTransferTip, const QDateTime& date, const QDateTime& previousDate) {
    if (row == 0) {
        return true;
    }
    if (isTransferTip) {
        return false;
    }
    if (!date.isValid() || !previousDate.isValid()) {
        return false;
    }
    return previousDate.msecsTo(date) >= kTimeLineGap * 1000;
}

CellKind cellKind(const MessageFacts& m) {
    MessageKindFlags flags;
    flags.transferTip = m.transferTip;
    flags.picture = m.picture;
    flags.voice = m.voice;
    flags.chatInfoCard = m.hasExtendInfo && m.chatInfo;
    flags.orderCard = !NSString_Extensions::isEmptyString(m.order);
    return cellKind(messageKindFromFlags(flags), m);
}

CellKind cellKind(MessageKind kind, const MessageFacts& m) {
    switch (kind) {
    case MessageKind::TransferTip:
        return CellKind::TransferTip;
    case MessageKind::Picture:
        return m.sentByMe ? CellKind::SenderImage : CellKind::RecverImage;
    case MessageKind::Voice:
        return CellKind::RecverVoice;
    case MessageKind::GoodsCard:
        return CellKind::GoodsCard;
    case MessageKind::OrderCard:
        return CellKind::OrderCard;
    // Texts of every sort: one with a goods card (an address in it) shows the card.
    case MessageKind::Text:
    case MessageKind::Link:
    case MessageKind::Shake:
    case MessageKind::File:
    case MessageKind::Video:
    case MessageKind::Location:
    case MessageKind::Ack:
        if (m.hasExtendInfo) {
            return m.sentByMe ? CellKind::SenderLink : CellKind::RecverLink;
        }
        return m.sentByMe ? CellKind::SenderText : CellKind::RecverText;
    }
    return m.sentByMe ? CellKind::SenderText : CellKind::RecverText;
}

QString cellIdentifier(CellKind kind) {
    switch (kind) {
    case CellKind::TransferTip:
        return QStringLiteral("ChatTransferMsgTipTableViewCell");
    case CellKind::SenderImage:
        return QStringLiteral("ChatSenderImageCell");
    case CellKind::OrderCard:
        return QStringLiteral("ChatOrderDetailTableViewCell");
    case CellKind::GoodsCard:
        return QStringLiteral("ChatRecommandGoodsTableViewCell");
    case CellKind::SenderLink:
        return QStringLiteral("ChatSenderQwLinkContentCell");
    case CellKind::SenderText:
        return QStringLiteral("ChatSenderTextCell");
    case CellKind::RecverImage:
        return QStringLiteral("ChatRecverImageCell");
    case CellKind::RecverVoice:
        return QStringLiteral("ChatRecverVoiceCell");
    case CellKind::RecverLink:
        return QStringLiteral("ChatRecverQwLinkContentCell");
    case CellKind::RecverText:
        return QStringLiteral("ChatRecverTextCell");
    }
    return {};
}

bool PullDetector::scrolled(double offsetY, bool loading) {
    const bool pulledDown = offsetY != oldOffset_ && offsetY < oldOffset_;
    oldOffset_ = offsetY;
    return offsetY < kPullToLoad && pulledDown && !loading;
}

QString existMidText(std::optional<qint64> base, const std::vector<qint64>& storedMids) {
    const qint64 b = base.value_or(0);
    QStringList offsets;
    for (qint64 mid : storedMids) {
        offsets << QString::number(b - mid);
    }
    return offsets.join(QLatin1Char(','));
}

QString decodedPriceString(const QString& price) {
    QString text = price;
    return text.replace(QStringLiteral("&yen;"), QStringLiteral("¥"));
}

double voiceBubbleLength(qint64 seconds, double screenWidth) {
    const float length = float(seconds) / 60.0f * float(screenWidth - 175);
    return std::min<double>(std::max<double>(length, 50), std::max<double>(screenWidth - 115, 50));
}

int voiceFrameIndex(qint64 playSecond) {
    if (playSecond <= 0) {
        return 0;
    }
    return int(2 - ((playSecond - 1) % 3));
}

QString matchedAddress(const QString& text) {
    static const QRegularExpression address(QStringLiteral("[Hh][Tt][Tt][Pp][Ss]?://\\S+"));
    const auto match = address.match(text);
    return match.hasMatch() ? match.captured(0) : text.trimmed();
}

QString pluginAddress(const QString& requestUrl, const std::vector<std::pair<QString, QString>>& parameters) {
    if (parameters.empty()) {
        return requestUrl;
    }
    QStringList pairs;
    for (const auto& [name, value] : parameters) {
        pairs << name + u'=' + NSString_Extensions::URLEncodedString(value);
    }
    const qsizetype hash = requestUrl.indexOf(u'#');
    const QString head = hash < 0 ? requestUrl : requestUrl.left(hash);
    const QString fragment = hash < 0 ? QString() : requestUrl.mid(hash);
    return head + (head.contains(u'?') ? u'&' : u'?') + pairs.join(u'&') + fragment;
}

} // namespace ChatRules
