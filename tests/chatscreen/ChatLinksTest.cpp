// Links in the chat screen's rows as the agent meets them: a tap on an address
// or a number in a text opens it through the desktop, an address the desktop
// cannot open is said so, texts from outside show as written, and a huge text
// shows its start.
#include "ScreenFixture.h"

#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/MessageTipDB.h"
#include "DBModel/UserDB.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "LogicManager/SystemSetting.h"
#include "MessageServer.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/LinkOpener.h"
#include "Utility/LongText.h"
#include "Utility/UIColor_Extensions.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/Store.h"
#include "platform/ui/DocumentLabel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "view/AppShell.h"
#include "view/MessageTableView.h"
#include "viewController/Chat/ChatCardCells.h"
#include "viewController/Chat/ChatQwLinkContentCell.h"
#include "viewController/Chat/ChatTextCell.h"
#include "viewController/Chat/ChatViewController.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Stands in for the desktop's browser and dialler while it lives: takes the addresses of
// these schemes that the desktop is asked to open, in its slot of that name.
class Desktop : public QObject {
    Q_OBJECT
public:
    explicit Desktop(const char* slot = "open") {
        for (const QString& scheme : kSchemes) {
            QDesktopServices::setUrlHandler(scheme, this, slot);
        }
    }
    ~Desktop() override {
        for (const QString& scheme : kSchemes) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
    // A handler that cannot take an address: the desktop answers that it could not open it, as it
    // does where no browser is installed.
    void unable() {}

private:
    inline static const QStringList kSchemes{u"http"_s, u"https"_s, u"tel"_s};
};

class ChatLinksTest : public testsupport::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        UserDefaults::standardUserDefaults().setBool(u"teachChat"_s, true);
        UserDefaults::standardUserDefaults().setString(u"GoodsPageHost"_s, u"item.shop.example"_s);
        CurrentSession::current()->settings().setGetRemoteMsg(true);
    }
    void TearDown() override {
        if (NavigationController* nav = AppShell::shared()->getCurrentNavController()) {
            nav->popToRootViewControllerAnimated(false);
        }
        advance(1000);
        ScreenFixture::TearDown();
    }
    QString customerKey() const { return LogicManager::getAppPin(customer.pin(), customer.app()); }
    std::optional<UserDB> customerRow() const {
        return agentStore()->main().findFirst(&UserDB::pin, customerKey());
    }
    std::optional<MessageDB> rowWithMid(qint64 mid) const {
        auto user = customerRow();
        if (!user) {
            return std::nullopt;
        }
        for (const MessageDB& m : agentStore()->main().fetch<MessageDB>(store::key(&MessageDB::showOwner) ==
                                                                        store::Ref<UserDB>(user->id))) {
            if (m.msgIdLL == mid && m.subMsgId.value_or(0) != 1) {
                return m;
            }
        }
        return std::nullopt;
    }
    void writeText(qint64 mid, const QString& text) {
        customer.write(mid, u"text"_s, {{"content", text}, {"style", ""}});
        ASSERT_TRUE(waitUntil([&] { return rowWithMid(mid).has_value(); }, 60000));
    }
    ChatViewController* openChat() {
        auto user = customerRow();
        EXPECT_TRUE(user);
        if (!user) {
            return nullptr;
        }
        ViewController* screen = Storyboard::instantiate(u"Main"_s, u"chatController"_s);
        auto* chat = dynamic_cast<ChatViewController*>(screen);
        EXPECT_TRUE(chat);
        if (!chat) {
            return nullptr;
        }
        dynamic_cast<ChatToOpen*>(screen)->setUserModel(*user);
        AppShell::shared()->currentNavPush(screen);
        EXPECT_TRUE(advanceUntil([&] { return topScreen() == screen && chat->isAppeared(); }));
        drain();
        return chat;
    }
    // The cell of the row showing the message, scrolled into view.
    template <class Cell> Cell* cellFor(ChatViewController* chat, store::ObjectId message) const {
        const auto& rows = chat->rows();
        for (int i = 0; i < int(rows.size()); ++i) {
            if (rows[size_t(i)].id == message) {
                chat->tableView()->scrollToRowAtIndexPath({0, i}, TableView::ScrollPosition::Bottom);
                drain();
                return dynamic_cast<Cell*>(chat->tableView()->cellForRowAtIndexPath({0, i}));
            }
        }
        return nullptr;
    }
    // Clicks the text view of the row where the part of its text shows.
    static bool tapText(DocumentLabel* text, const QString& part) {
        const auto at = Person::placeOfText(text, part);
        EXPECT_TRUE(at) << "the row does not show " << part.toStdString();
        return at && click(text, *at);
    }
    // The character format where the part of the shown text begins.
    static QTextCharFormat formatAt(const DocumentLabel* text, const QString& part) {
        QTextCursor cursor(text->document());
        cursor.setPosition(int(text->toPlainText().indexOf(part)) + 1);
        return cursor.charFormat();
    }
};

TEST_F(ChatLinksTest, AddressesAndNumbersInTextsAreUnderlinedAndATapOpensThemThroughTheDesktop) {
    writeText(6001, u"帮助见 https://help.shop.example/faq?id=7，或致电 400-123-4567 找我们"_s);
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 1; }));
    // The agent answers with an address of his own.
    const QString answer = u"请看 http://help.shop.example/a"_s;
    Person::typeInto(chat->textInput(), answer);
    Person::keyInto(chat->textInput(), Qt::Key_Return);
    const auto ownRow = [&] {
        for (const MessageDB& m : chat->rows()) {
            if (m.msgContent == answer && m.getTextStatus() == 0) {
                return m.id;
            }
        }
        return store::ObjectId(0);
    };
    ASSERT_TRUE(waitUntil([&] { return ownRow() != 0; }));
    drain();

    auto* received = cellFor<ChatRecverTextCell>(chat, rowWithMid(6001)->id);
    ASSERT_TRUE(received);
    const QColor ink = UIColor_Extensions::colorWithHexString(u"#000333"_s);
    for (const QString& link : {u"https://help.shop.example/faq?id=7"_s, u"400-123-4567"_s}) {
        const QTextCharFormat format = formatAt(received->textView(), link);
        EXPECT_TRUE(format.isAnchor()) << link.toStdString();
        EXPECT_TRUE(format.fontUnderline()) << link.toStdString();
        EXPECT_EQ(format.foreground().color(), ink) << link.toStdString();
    }
    // The Chinese comma after the address is not part of it; the words around are no link.
    EXPECT_FALSE(formatAt(received->textView(), u"，或致电"_s).isAnchor());
    EXPECT_FALSE(formatAt(received->textView(), u"帮助见"_s).isAnchor());
    auto* sent = cellFor<ChatSenderTextCell>(chat, ownRow());
    ASSERT_TRUE(sent);
    const QTextCharFormat own = formatAt(sent->textView(), u"http://help.shop.example/a"_s);
    EXPECT_TRUE(own.isAnchor() && own.fontUnderline());
    EXPECT_EQ(own.foreground().color(), QColor(Qt::white));
    EXPECT_FALSE(screenshot(u"chat-text-links.png"_s).isEmpty());

    Desktop desktop;
    received = cellFor<ChatRecverTextCell>(chat, rowWithMid(6001)->id);
    ASSERT_TRUE(received);
    ASSERT_TRUE(tapText(received->textView(), u"help.shop.example/faq"_s));
    ASSERT_TRUE(tapText(received->textView(), u"123-4567"_s));
    // A tap on the words opens nothing.
    ASSERT_TRUE(tapText(received->textView(), u"找我们"_s));
    sent = cellFor<ChatSenderTextCell>(chat, ownRow());
    ASSERT_TRUE(sent);
    ASSERT_TRUE(tapText(sent->textView(), u"help.shop.example/a"_s));
    EXPECT_EQ(desktop.urls,
              QList<QUrl>({QUrl(u"https://help.shop.example/faq?id=7"_s), QUrl(u"tel:400-123-4567"_s),
                           QUrl(u"http://help.shop.example/a"_s)}));
    drain();
    EXPECT_EQ(shownHudTexts(), QString());
    EXPECT_FALSE(received->copyMenu());
}

TEST_F(ChatLinksTest, AGoodsCardOrATextLinkTheDesktopCannotOpenTellsTheAgent) {
    writeText(6101, u"https://item.shop.example/100001.html"_s);
    writeText(6102, u"看这里 https://help.shop.example/b"_s);
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 2; }));
    Desktop desktop("unable");

    auto* card = cellFor<ChatRecverQwLinkContentCell>(chat, rowWithMid(6101)->id);
    ASSERT_TRUE(card);
    ASSERT_TRUE(click(card->bubbleImageView()));
    ASSERT_TRUE(waitUntil([] { return shownHudTexts() == LinkOpener::cannotOpenText(); }))
        << shownHudTexts().toStdString();
    EXPECT_FALSE(screenshot(u"chat-link-cannot-open.png"_s).isEmpty());
    advance(CDQWProgressHUD::kToastMs + 100);
    ASSERT_TRUE(waitUntil([] { return shownHudTexts().isEmpty(); }));

    auto* text = cellFor<ChatRecverTextCell>(chat, rowWithMid(6102)->id);
    ASSERT_TRUE(text);
    ASSERT_TRUE(tapText(text->textView(), u"help.shop.example/b"_s));
    ASSERT_TRUE(waitUntil([] { return shownHudTexts() == LinkOpener::cannotOpenText(); }))
        << shownHudTexts().toStdString();
    advance(CDQWProgressHUD::kToastMs + 100);
}

TEST_F(ChatLinksTest, NamesTipsAndCardsFromOutsideShowAsWrittenNotAsMarkup) {
    const QString nick = u"<b>系统消息</b>"_s;
    platform().messageServer.setHandler(
        u"get_card"_s, [nick](MessageServerConnection& connection, const QJsonObject& request) {
            QJsonArray cards;
            for (const QJsonValue& asked : request.value(u"body"_s).toArray()) {
                cards.append(QJsonObject{{u"pin"_s, asked[u"pin"_s]},
                                         {u"app"_s, asked[u"app"_s]},
                                         {u"nickname"_s, nick},
                                         {u"avatar"_s, QString()}});
            }
            connection.reply(request, u"get_card"_s, cards);
        });
    writeText(6201, u"你好"_s);
    const MessageDB base = *rowWithMid(6201);
    auto variant = [&](qint64 mid, const QString& text) {
        MessageDB m = base;
        m.id = 0;
        m.msgIdLL = mid;
        m.msgTmpId = u"tmp%1"_s.arg(mid);
        m.msgContent = text;
        m.msgDate = base.msgDate->addSecs(mid - 6201);
        return m;
    };
    MessageDB transferred = variant(6202, u"转来之前说的话"_s);
    transferred.isTransferMsg = 1;
    MessageDB note = variant(6203, QString());
    note.isTransferTip = true;
    MessageDB goods = variant(6204, u"这件"_s);
    MessageDB order = variant(6205, u"这单"_s);
    MessageDB link = variant(6206, u"https://item.shop.example/100002.html"_s);
    MessageExtendInfoDB goodsCard;
    goodsCard.isChatInfo = true;
    goodsCard.msgTitle = u"<font color=red>官方认证</font>"_s;
    goodsCard.msgPrice = u"<b>&yen;1</b>"_s;
    MessageExtendInfoDB orderCard;
    orderCard.isChatInfo = true;
    orderCard.msgOrder = u"<i>已退款</i>"_s;
    orderCard.msgPrice = u"<s>&yen;2</s>"_s;
    MessageExtendInfoDB linkCard;
    linkCard.isChatInfo = false;
    linkCard.msgTitle = u"<h1>标题</h1>"_s;
    linkCard.msgPrice = u"<u>3</u>"_s;
    ASSERT_TRUE(agentStore()->write([&](store::WriteContext& w) {
        for (MessageDB* m : {&transferred, &note, &goods, &order, &link}) {
            w.insert(*m);
        }
        for (const auto& [row, card] :
             {std::pair{&goods, &goodsCard}, std::pair{&order, &orderCard}, std::pair{&link, &linkCard}}) {
            card->owerMsg = store::Ref<MessageDB>(row->id);
            w.insert(*card);
        }
        MessageTipDB tip;
        tip.tipContent = u"<a href=\"http://x.example\">系统通知</a>"_s;
        tip.level = 1;
        note.addTipDB(w, tip);
    }));

    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 6; }));
    ASSERT_TRUE(waitUntil([&] { return chat->nameLabel()->text() == nick; }));
    Person person(window());
    EXPECT_TRUE(person.see(nick, chat->nameLabel()->parentWidget())) << "the title shows the nick as markup";
    ASSERT_TRUE(cellFor<ChatRecverTextCell>(chat, transferred.id));
    EXPECT_TRUE(person.see(nick, chat->tableView())) << "the sender's name shows as markup";
    const std::pair<store::ObjectId, QString> shown[] = {
        {note.id, u"<a href=\"http://x.example\">系统通知</a>"_s},
        {goods.id, u"<font color=red>官方认证</font>"_s},
        {goods.id, u"<b>¥1</b>"_s},
        {order.id, u"<i>已退款</i>"_s},
        {order.id, u"<s>¥2</s>"_s},
        {link.id, u"<h1>标题</h1>"_s},
        {link.id, u"<u>3</u>"_s},
    };
    for (const auto& [row, text] : shown) {
        ASSERT_TRUE(cellFor<ChatBaseCellTableViewCell>(chat, row));
        EXPECT_TRUE(person.see(text, chat->tableView())) << text.toStdString() << " shows as markup";
    }
    EXPECT_FALSE(screenshot(u"chat-markup-as-written.png"_s).isEmpty());
}

// What shows of a link that runs past where a long text is cut ("https://shop.example/cu") is another
// address or number, and no link, also where the cut falls right after punctuation that ends a link
// in a sentence. Only the links of the whole text that end before the cut, or at it, are links.
TEST_F(ChatLinksTest, OnlyLinksOfTheWholeTextThatEndBeforeTheCutOfALongTextAreLinks) {
    struct Case {
        QString shown;  // the end of what shows, right before the cut
        QString cutOff; // what follows the cut
        bool link;
    };
    const Case cases[] = {
        {u"https://shop.example/cut/abc"_s, u"defghijklmnopqrstuvwxyz 谢谢"_s, false},
        {u"https://shop.example/item/42."_s, u"html 谢谢"_s, false},
        {u"https://shop.example/list?"_s, u"page=2 谢谢"_s, false},
        {u"https://shop.example:"_s, u"8080/item 谢谢"_s, false},
        {u"订单 13800138000"_s, u"123 已发货"_s, false},
        // The whole link shows: the cut comes right after it, or after the punctuation that follows it.
        {u"https://help.shop.example/end"_s, u" 谢谢"_s, true},
        {u"https://help.shop.example/dot."_s, u" 谢谢"_s, true},
        {u"电话 13800138000"_s, u"，谢谢"_s, true},
    };
    // A face before the cut draws as one character: the places in what shows are not the text's.
    const QString face = u"#E-爱心"_s;
    std::vector<qint64> mids;
    for (const Case& c : cases) {
        const qint64 mid = 6401 + qint64(mids.size());
        const QString whole =
            face + QString(LongText::kShownLength - face.size() - c.shown.size(), u'好') + c.shown + c.cutOff;
        ASSERT_EQ(whole.mid(LongText::shownLength(whole)), c.cutOff);
        writeText(mid, whole);
        mids.push_back(mid);
    }
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == std::size(cases); }));
    drain();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        auto* row = cellFor<ChatRecverTextCell>(chat, rowWithMid(mids[i])->id);
        ASSERT_TRUE(row);
        const QString shown = row->textView()->toPlainText();
        ASSERT_TRUE(shown.contains(c.shown + LongText::cutMark())) << c.shown.toStdString();
        ASSERT_FALSE(shown.contains(face)) << "the face is drawn";
        const QString part = c.shown.section(u' ', -1);
        EXPECT_EQ(formatAt(row->textView(), part).isAnchor(), c.link) << c.shown.toStdString();
        if (i == 0) {
            EXPECT_FALSE(screenshot(u"chat-cut-address.png"_s).isEmpty());
        }
    }
}

TEST_F(ChatLinksTest, AHugeTextShowsItsStartWithItsLinkAndSaysItIsCut) {
    // Nearly 15 MB, under the line limit; the customer's second huge text comes while the chat is open.
    const QString head = u"开头 https://help.shop.example/huge 请看"_s;
    QString huge = head + QString(15'000'000, u'x');
    writeText(6301, huge);
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 1; }));
    huge[0] = u'又';
    customer.write(6302, u"text"_s, {{"content", huge}, {"style", ""}});
    ASSERT_TRUE(waitUntil([&] { return chat->rows().size() == 2; }, 60000));
    drain();

    for (const qint64 mid : {6301, 6302}) {
        auto* row = cellFor<ChatRecverTextCell>(chat, rowWithMid(mid)->id);
        ASSERT_TRUE(row);
        const QString text = row->textView()->toPlainText();
        EXPECT_LE(text.size(), LongText::kShownLength + 20);
        EXPECT_TRUE(text.endsWith(u"（消息过长，仅显示开头部分）"_s)) << text.right(40).toStdString();
        EXPECT_TRUE(formatAt(row->textView(), u"https://help.shop.example/huge"_s).isAnchor());
        // The stored message stays whole.
        EXPECT_EQ(rowWithMid(mid)->msgContent.value_or(QString()).size(), huge.size());
    }
    EXPECT_FALSE(screenshot(u"chat-huge-text.png"_s).isEmpty());

    // A long press and "复制" copy the whole text, not the start the row shows.
    auto* last = cellFor<ChatRecverTextCell>(chat, rowWithMid(6302)->id);
    ASSERT_TRUE(last);
    // The row is taller than the window and the chat shows its end: the press goes near the text's end.
    const QPoint onText(20, last->textView()->height() - 20);
    Person::pressOn(last->textView(), onText);
    advance(ChatBaseCellTableViewCell::kLongPressMs + 100);
    Person::releaseOver(last->textView(), onText);
    ASSERT_TRUE(last->copyMenu());
    auto* copy = findButton(u"复制"_s);
    ASSERT_TRUE(copy);
    click(copy);
    advance(500);
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied.size(), huge.size());
    EXPECT_TRUE(copied == huge) << "the copy is the stored text";
}

} // namespace

#include "ChatLinksTest.moc"
