#include "viewController/shop/OrderDetailVC.h"

#include "DBModel/UserStore.h"
#include "LogicManager/OutgoingChat.h"
#include "LogicManager/Session.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "Utility/NSDate_Extensions.h"
#include "Utility/NSDictionary_Extend.h"
#include "cell/OrderDetailCell.h"
#include "cell/OrderTrace.h"
#include "platform/store/LiveResults.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "request/HttpGoodsRequests.h"
#include "request/HttpShopRequests.h"
#include "viewController/shop/ShopChatOpener.h"

#include <QDateTime>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <cmath>

namespace {
// The goods and trace switches: the one shown is white.
const QString kTabOn =
    QStringLiteral("QPushButton{background:white;border:1px solid #DBDFE4;color:#4A6CB9;}");
const QString kTabOff =
    QStringLiteral("QPushButton{background:#E5E5E5;border:1px solid #DBDFE4;color:#333333;}");
} // namespace

OrderDetailVC::OrderDetailVC(QWidget* parent) : QWBaseController(parent), session_(Session::current()) {
    setTitle(QStringLiteral("订单详情"));
    setHidesBottomBarWhenPushed(true);
    setAutoFillBackground(true);
    const QList<std::pair<QLabel**, const char*>> labels{
        {&labelOrderNum, "labelOrderNum"}, {&labelStatus, "labelStatus"},   {&labelMoney, "labelMoney"},
        {&labelTime, "labelTime"},         {&labeiComment, "labeiComment"}, {&labelName, "labelName"},
        {&labelMobile, "labelMobile"},     {&labelAddress, "labelAddress"}, {&labelPin, "labelPin"}};
    for (const auto& [label, name] : labels) {
        *label = new QLabel(this);
        (*label)->setObjectName(QLatin1String(name));
        (*label)->setFont(Theme::font(13));
        (*label)->setTextFormat(Qt::PlainText);
    }
    labeiComment->setWordWrap(true);
    const QList<std::pair<QPushButton**, QString>> buttons{{&btnNote, QStringLiteral("备注")},
                                                           {&btnInfo, QStringLiteral("商品信息")},
                                                           {&btnTrace, QStringLiteral("物流跟踪")},
                                                           {&btnSend, QStringLiteral("发送")},
                                                           {&btnPelmo, QString()}};
    for (const auto& [button, text] : buttons) {
        *button = new QPushButton(text, this);
        (*button)->setFont(Theme::font(14));
    }
    btnNote->setObjectName(QStringLiteral("btnNote"));
    btnInfo->setObjectName(QStringLiteral("btnInfo"));
    btnTrace->setObjectName(QStringLiteral("btnTrace"));
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnPelmo->setObjectName(QStringLiteral("btnPelmo"));
    btnSend->setStyleSheet(QStringLiteral("QPushButton{color:white;background:#4A6CB9;border-radius:3px;"
                                          "border:1.5px solid rgba(153,153,153,128);}"));
    btnPelmo->setFlat(true);
    btnPelmo->setIconSize(QSize(28, 28));
    tableView = new TableView(this);
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->setAllowsSelection(false);
    tableView->registerCell(OrderDetailCell::kReuseIdentifier, [] { return new OrderDetailCell(); });
    tableView->registerCell(OrderTrace::kReuseIdentifier, [] { return new OrderTrace(); });
    connect(btnNote, &QPushButton::clicked, this, &OrderDetailVC::tapWriteNote);
    connect(btnInfo, &QPushButton::clicked, this, &OrderDetailVC::tapInfo);
    connect(btnTrace, &QPushButton::clicked, this, &OrderDetailVC::tapTrace);
    connect(btnSend, &QPushButton::clicked, this, &OrderDetailVC::tapSend);
    connect(btnPelmo, &QPushButton::clicked, this, &OrderDetailVC::tapPelmo);
}

OrderDetailVC::~OrderDetailVC() = default;

void OrderDetailVC::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("orderDetail"),
                               [] { return new OrderDetailVC(); });
}

void OrderDetailVC::viewDidLoad() {
    btnSend->setVisible(user_.has_value());
    btnPelmo->setVisible(user_.has_value());
    updatePresence(std::nullopt);
    if (user_) {
        if (const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
            store && user_->id != 0) {
            presence_ = std::make_unique<store::LiveResults<UserDB>>(
                store, store::Fetch<UserDB>{
                           store::key(&UserDB::pin) == user_->pin.value_or(QString()), {}, 1, std::nullopt});
            presence_->setOnChange([this](const store::ResultChanges&) {
                updatePresence(presence_->objects().empty() ? std::nullopt
                                                            : presence_->objects().front().presence);
            });
            updatePresence(presence_->objects().empty() ? std::nullopt
                                                        : presence_->objects().front().presence);
        } else {
            updatePresence(user_->presence);
        }
    }
    tapInfo();
    request();
}

void OrderDetailVC::updatePresence(std::optional<qint64> presence) {
    const bool online = user_ && presence.value_or(0) != 0;
    btnPelmo->setIcon(QIcon(QPixmap::fromImage(
        Bundle::imageNamed(online ? QStringLiteral("pm_online") : QStringLiteral("pm_offline")))));
}

void OrderDetailVC::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    const int w = width();
    labelOrderNum->setGeometry(15, 8, w - 120, 20);
    labelStatus->setGeometry(w - 105, 8, 90, 20);
    labelStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labelMoney->setGeometry(15, 30, w / 2 - 15, 20);
    labelTime->setGeometry(w / 2, 30, w / 2 - 15, 20);
    labelName->setGeometry(15, 56, w / 2 - 15, 20);
    labelMobile->setGeometry(w / 2, 56, w / 2 - 15, 20);
    labelPin->setGeometry(15, 78, w - 110, 20);
    labelAddress->setGeometry(15, 100, w - 30, 20);
    labeiComment->setGeometry(15, 122, w - 95, 36);
    btnNote->setGeometry(w - 75, 126, 60, 28);
    btnSend->setGeometry(w - 150, 76, 60, 26);
    btnPelmo->setGeometry(w - 80, 72, 34, 34);
    btnInfo->setGeometry(0, 164, w / 2, 36);
    btnTrace->setGeometry(w / 2, 164, w - w / 2, 36);
    tableView->setGeometry(0, 200, w, height() - 200);
}

QString OrderDetailVC::customerDataText() const {
    const QJsonObject dic = dataDic_.value_or(QJsonObject());
    return QStringLiteral("%1  %2  %3")
        .arg(getStringElementForKey(dic, QStringLiteral("customer")),
             getStringElementForKey(dic, QStringLiteral("ophone")),
             getStringElementForKey(dic, QStringLiteral("oaddr")));
}

void OrderDetailVC::request() {
    const QString pin = user_ ? user_->rawPin.value_or(QString()) : QString();
    QPointer<OrderDetailVC> self(this);
    CDQWProgressHUD::showHUD();
    HttpGetOrderDetail::requestWithId(
        orderId_, pin,
        [self](const QJsonValue& result) {
            CDQWProgressHUD::hideHUD();
            if (self) {
                self->configData(result.toObject());
            }
        },
        [](const std::optional<RequestError>&) {
            CDQWProgressHUD::hideHUD();
            CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("获取详细数据失败"));
        });
    requestTrack(false);
}

void OrderDetailVC::requestTrack(bool fromButton) {
    const QString pin = user_ ? user_->rawPin.value_or(QString()) : QString();
    QPointer<OrderDetailVC> self(this);
    if (fromButton) {
        CDQWProgressHUD::showHUD();
    }
    HttpGetTrack::requestWithId(
        orderId_, pin,
        [self, fromButton](const QJsonValue& reply) {
            if (fromButton) {
                CDQWProgressHUD::hideHUD();
            }
            if (!self) {
                return;
            }
            self->trackData_ = getArrayElementForKey(reply.toObject(), QStringLiteral("result"));
            if (fromButton) {
                self->showTrace();
            }
        },
        [self, fromButton](const std::optional<RequestError>&) {
            if (!fromButton) {
                return;
            }
            CDQWProgressHUD::hideHUD();
            if (self) {
                self->isDetail_ = false;
                self->btnInfo->setStyleSheet(kTabOff);
                self->btnTrace->setStyleSheet(kTabOn);
            }
            CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("获取数据失败"));
        });
}

void OrderDetailVC::configData(const QJsonObject& result) {
    if (result.isEmpty()) {
        return;
    }
    dataDic_ = result;
    labelOrderNum->setText(QStringLiteral("订单号：") +
                           getStringElementForKey(result, QStringLiteral("orderId")));
    labelMoney->setText(QStringLiteral("￥") + getStringElementForKey(result, QStringLiteral("orderPrice")));
    labelStatus->setText(getStringElementForKey(result, QStringLiteral("status")));
    labelName->setText(getStringElementForKey(result, QStringLiteral("customer")));
    labelMobile->setText(getStringElementForKey(result, QStringLiteral("ophone")));
    labeiComment->setText(getStringElementForKey(result, QStringLiteral("oremarks")));
    labelAddress->setText(getStringElementForKey(result, QStringLiteral("oaddr")));
    labelPin->setText(getStringElementForKey(result, QStringLiteral("customer")));
    // Milliseconds since 1970, cut to whole seconds.
    const double millis = getDoubleElementForKey(result, QStringLiteral("time"));
    const qint64 seconds = static_cast<qint64>(std::floor(millis / 1000));
    labelTime->setText(NSDate_Extensions::dateToStringDate(QDateTime::fromSecsSinceEpoch(seconds)));
    labelStatus->setStyleSheet(QStringLiteral("color:#5B82C5;"));
    tapInfo();
}

void OrderDetailVC::tapInfo() {
    btnInfo->setStyleSheet(kTabOn);
    btnTrace->setStyleSheet(kTabOff);
    isDetail_ = true;
    tableData_ = getArrayElementForKey(dataDic_.value_or(QJsonObject()), QStringLiteral("products"));
    tableView->reloadData();
}

void OrderDetailVC::showTrace() {
    btnInfo->setStyleSheet(kTabOff);
    btnTrace->setStyleSheet(kTabOn);
    isDetail_ = false;
    tableData_ = trackData_.value_or(QJsonArray());
    tableView->reloadData();
}

void OrderDetailVC::tapTrace() {
    if (trackData_) {
        showTrace();
    } else {
        requestTrack(true);
    }
}

void OrderDetailVC::tapWriteNote() {
    if (!dataDic_ || getIntegerElementForKey(*dataDic_, QStringLiteral("statusCode")) == 0) {
        return;
    }
    if (labelStatus->text() == u"取消") {
        return;
    }
    const QString orderId = getStringElementForKey(*dataDic_, QStringLiteral("orderId"));
    QPointer<OrderDetailVC> self(this);
    FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
    dialog->showInputWithTitle(
        QStringLiteral("添加订单备注"), QStringLiteral("确认"), QString(),
        [self, orderId, dialog] {
            const QString note = dialog->inputText->toPlainText();
            HttpSetOrderComment::requestWithOrder(
                orderId, note,
                [self, note](const QJsonValue&) {
                    if (self) {
                        self->labeiComment->setText(note);
                    }
                    CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("备注成功"));
                },
                [](const std::optional<RequestError>&) {
                    CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("备注失败"));
                });
        },
        [](const QString& text, bool* accept) {
            if (text.isEmpty()) {
                CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("请输入备注"));
                *accept = false;
            }
        },
        nullptr);
}

void OrderDetailVC::tapSend() {
    if (!user_) {
        return;
    }
    if (session_) {
        session_->outgoing().sendMsgToUser(customerDataText(), user_, 1);
    }
    tapPelmo();
}

void OrderDetailVC::tapPelmo() {
    if (user_) {
        ShopChatOpener::openChat(*user_);
    }
}

int OrderDetailVC::numberOfRowsInSection(TableView*, int) {
    return static_cast<int>(tableData_.size());
}

int OrderDetailVC::heightForRowAtIndexPath(TableView*, const IndexPath&) {
    return isDetail_ ? OrderDetailCell::kHeight : OrderTrace::kHeight;
}

TableViewCell* OrderDetailVC::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    const QJsonObject row = tableData_.at(indexPath.row).toObject();
    if (isDetail_) {
        auto* cell = static_cast<OrderDetailCell*>(
            table->dequeueReusableCellWithIdentifier(OrderDetailCell::kReuseIdentifier));
        cell->configWithDic(row);
        return cell;
    }
    auto* cell =
        static_cast<OrderTrace*>(table->dequeueReusableCellWithIdentifier(OrderTrace::kReuseIdentifier));
    cell->config(row, indexPath.row == 0);
    return cell;
}
