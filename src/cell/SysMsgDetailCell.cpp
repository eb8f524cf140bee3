#include "cell/SysMsgDetailCell.h"

#include "UI_Extensions/LinkOpener.h"
#include "Utility/LongText.h"
#include "Utility/NSDate_Extensions.h"
#include "platform/ui/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QTextBrowser>
#include <QUrl>

#include <cmath>

SysMsgDetailCell::SysMsgDetailCell(QWidget* parent)
    : TableViewCell(QString::fromLatin1(kReuseIdentifier), parent) {
    setSelectionStyle(SelectionStyle::None);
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
    // Its links and numbers open as every address from outside does, as written: the decoded form
    // would turn "%20" into a space, which no address holds.
    connect(textContent, &QTextBrowser::anchorClicked, this,
            [](const QUrl& link) { LinkOpener::open(link.toString(QUrl::FullyEncoded)); });
    // The text view lays its text out at its own width, after the row has its width: the text
    // view's height follows whatever height that layout reaches.
    connect(textContent->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            this, [this](const QSizeF& size) { fitHeight(size.height()); });
}

void SysMsgDetailCell::fitHeight(qreal textHeight) {
    const int height = int(std::ceil(textHeight)) + 2 * textContent->frameWidth();
    if (height != textContent->height()) {
        textContent->resize(textContent->width(), height);
    }
}

int SysMsgDetailCell::preferredHeight() const {
    return textContent->geometry().bottom() + 1 + 5;
}

QString SysMsgDetailCell::linkedText(const QString& text) {
    // An address cut short ("https://shop.exampl") is no address.
    const QStringView rest = LongText::cutOff(text);
    QString html;
    qsizetype from = 0;
    for (const LinkDetector::Link& link :
         LongText::linksShown(QStringView(text).chopped(rest.size()), rest)) {
        html += text.mid(from, link.start - from).toHtmlEscaped();
        html += QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(link.target.toHtmlEscaped(), text.mid(link.start, link.length).toHtmlEscaped());
        from = link.start + link.length;
    }
    html += LongText::shown(text).mid(from).toHtmlEscaped();
    html.replace(u'\n', QStringLiteral("<br>"));
    return html;
}

void SysMsgDetailCell::configWithModel(const SystemMessageDB& notice) {
    model = notice;
    labelDate->setText(notice.date ? NSDate_Extensions::dateToDescription(*notice.date) : QString());
    labelTitle->setText(notice.title.value_or(QString()));
    // A huge notice shows its start (linkedText cuts it): its whole layout would hold the window for
    // seconds.
    textContent->setHtml(linkedText(notice.content.value_or(QString())));
    configText();
}

void SysMsgDetailCell::configText() {
    const int textWidth = qMax(50, width() - 20);
    // Measured at the width the text view lays its text out in: inside its frame, no scroll bars.
    const int frame = textContent->frameWidth();
    textContent->document()->setTextWidth(textWidth - 2 * frame);
    labelTitle->setGeometry(10, 8, width() - 19 - 50 - 10, 22);
    labelDate->setGeometry(width() - 70, 8, 60, 22);
    textContent->setGeometry(10, 34, textWidth, textContent->height());
    fitHeight(textContent->document()->size().height());
}

void SysMsgDetailCell::layoutSubviews() {
    configText();
}
