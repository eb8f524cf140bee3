#include "cell/SysMsgDetailCell.h"

#include "Utility/NSDate_Extensions.h"
#include "platform/ui/Theme.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTextBrowser>

SysMsgDetailCell::SysMsgDetailCell(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("SysMsgDetailCell { background: white; border-bottom: 1px solid #E5E5E5; }"));
    labelTitle = new QLabel(this);
    labelTitle->setObjectName(QStringLiteral("labelTitle"));
    labelTitle->setFont(Theme::font(15, true));
    labelTitle->setTextFormat(Qt::PlainText);
    labelDate = new QLabel(this);
    labelDate->setObjectName(QStringLiteral("labelDate"));
    labelDate->setFont(Theme::font(12));
    labelDate->setStyleSheet(QStringLiteral("color: #999999;"));
    labelDate->setTextFormat(Qt::PlainText);
    textContent = new QTextBrowser(this);
    textContent->setObjectName(QStringLiteral("textContent"));
    textContent->setReadOnly(true);
    textContent->setOpenLinks(false);
    textContent->setFrameShape(QFrame::NoFrame);
    textContent->setFont(Theme::font(14));
    textContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textContent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QString SysMsgDetailCell::linkedText(const QString& text) {
    static const QRegularExpression live(
        QStringLiteral(R"((https?://[^\s<>"]+)|((?<![\d])(?:\+?\d[\d-]{6,}\d)(?![\d])))"));
    QString html;
    qsizetype from = 0;
    auto it = live.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        html += text.mid(from, match.capturedStart() - from).toHtmlEscaped();
        const QString found = match.captured();
        const QString target = match.capturedLength(1) > 0 ? found : QStringLiteral("tel:") + found;
        html += QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), found.toHtmlEscaped());
        from = match.capturedEnd();
    }
    html += text.mid(from).toHtmlEscaped();
    html.replace(u'\n', QStringLiteral("<br>"));
    return html;
}

void SysMsgDetailCell::configWithModel(const SystemMessageDB& notice) {
    model = notice;
    labelDate->setText(notice.date ? NSDate_Extensions::dateToDescription(*notice.date) : QString());
    labelTitle->setText(notice.title.value_or(QString()));
    textContent->setHtml(linkedText(notice.content.value_or(QString())));
    configText();
}

void SysMsgDetailCell::configText() {
    const int textWidth = qMax(50, width() - 20);
    textContent->document()->setTextWidth(textWidth);
    const int textHeight = int(textContent->document()->size().height()) + 4;
    labelTitle->setGeometry(10, 8, width() - 19 - 50 - 10, 22);
    labelDate->setGeometry(width() - 70, 8, 60, 22);
    textContent->setGeometry(10, 34, textWidth, textHeight);
    setFixedHeight(textContent->geometry().bottom() + 1 + 5);
}

void SysMsgDetailCell::resizeEvent(QResizeEvent*) {
    configText();
}
