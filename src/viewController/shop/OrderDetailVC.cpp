/*
 * Shows one order: its summary on top, and below it a table that switches between the goods and
 * the delivery trace. The detail_ presenter holds the order, the customer, the chosen tab and the
 * rows. Taps are passed to it, and its signals make the screen redraw the summary, the tabs, the
 * rows or the presence icon. The order number and the customer are to be set before viewDidLoad,
 * which decides on the chat buttons and starts the load.
 */
#include "viewController/shop/OrderDetailVC.h"

#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "cell/OrderDetailCell.h"
#include "cell/OrderTrace.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "view/PresenterNotices.h"
#include "viewController/shop/ShopChatOpener.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {
// The goods and trace switches: the one shown is white.
const QString kTabOn =
    QStringLiteral("QPushButton{background:white;border:1px solid #DBDFE4;color:#4A6CB9;}");
const QString kTabOff =
    QStringLiteral("QPushButton{background:#E5E5E5;border:1px solid #DBDFE4;color:#333333;}");
} // namespace

// detail_ is created without a Qt parent because its holder decides how long it lives, which may
// be longer than the screen.
OrderDetailVC::OrderDetailVC(QWidget* parent)
    : QWBaseController(parent), detail_(new OrderDetail(CurrentSession::current())) {
    setTitle(QStringLiteral("订单详情"));
    setHidesBottomBarWhenPushed(true);
    setAutoFillBackground(true);
    // Each entry pairs the address of a label member with its object name, so the loop creates the
    // label and stores it in the member. A new label has to be entered here, or its pointer stays
    // unset when resizeEvent uses it.
    const QList<std::pair<QLabel**, const char*>> labels{
        {&labelOrderNum, "labelOrderNum"}, {&labelStatus, "labelStatus"},   {&labelMoney, "labelMoney"},
        {&labelTime, "labelTime"},         {&labeiComment, "labeiComment"}, {&labelName, "labelName"},
        {&labelMobile, "labelMobile"},     {&labelAddress, "labelAddress"}, {&labelPin, "labelPin"}};
    // Plain text is set explicitly because QLabel otherwise guesses the format: a note such as
    // "<b>gift</b>" would appear in bold instead of as it was written.
    for (const auto& [label, name] : labels) {
        *label = new QLabel(this);
        (*label)->setObjectName(QLatin1String(name));
        (*label)->setFont(Theme::font(13));
        (*label)->setTextFormat(Qt::PlainText);
    }
    labeiComment->setWordWrap(true);
    // Works like the labels above, with the caption in place of the name. btnPelmo has no caption
    // because showPresence gives it an icon.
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
    showPresenterNotices(*detail_, this);
    // All of these must be connected before load() runs in viewDidLoad, so that none of its
    // signals is missed.
    connect(detail_.get(), &OrderDetail::summaryChanged, this, &OrderDetailVC::showSummary);
    connect(detail_.get(), &OrderDetail::tabChanged, this, &OrderDetailVC::showTab);
    connect(detail_.get(), &OrderDetail::rowsChanged, this, [this] { tableView->reloadData(); });
    connect(detail_.get(), &OrderDetail::presenceChanged, this, &OrderDetailVC::showPresence);
}

OrderDetailVC::~OrderDetailVC() = default;

void OrderDetailVC::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("orderDetail"),
                               [] { return new OrderDetailVC(); });
}

// The visibility is decided once, here. A customer set later would not bring the two buttons back,
// so setUser has to come first.
void OrderDetailVC::viewDidLoad() {
    btnSend->setVisible(detail_->user().has_value());
    btnPelmo->setVisible(detail_->user().has_value());
    detail_->load();
}

void OrderDetailVC::showPresence(bool online) {
    btnPelmo->setIcon(QIcon(QPixmap::fromImage(
        Bundle::imageNamed(online ? QStringLiteral("pm_online") : QStringLiteral("pm_offline")))));
}

// The summary has fixed heights and the table takes what is left below 200, where the tab buttons
// end (164 + 36). The right tab is w - w / 2 wide to take the odd pixel: a width of 375 gives 187
// and 188 with no gap at the edge.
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

// Every field is written again from one summary, so a field that has become empty clears its label
// too. The amount is already text and just gets the currency sign in front.
void OrderDetailVC::showSummary() {
    const OrderSummary order = detail_->summary();
    labelOrderNum->setText(QStringLiteral("订单号：") + order.orderId);
    labelMoney->setText(QStringLiteral("￥") + order.orderPrice);
    labelStatus->setText(order.status);
    labelName->setText(order.customer);
    labelMobile->setText(order.phone);
    labeiComment->setText(order.note);
    labelAddress->setText(order.address);
    labelPin->setText(order.customer);
    labelTime->setText(order.time);
    labelStatus->setStyleSheet(QStringLiteral("color:#5B82C5;"));
}

// Both styles come from the same flag, so one tab is lit and the other grey at any time.
void OrderDetailVC::showTab() {
    btnInfo->setStyleSheet(detail_->isDetail() ? kTabOn : kTabOff);
    btnTrace->setStyleSheet(detail_->isDetail() ? kTabOff : kTabOn);
}

// Nothing is redrawn here: the colours follow tabChanged and the table follows rowsChanged.
void OrderDetailVC::tapInfo() {
    detail_->showGoods();
}

void OrderDetailVC::tapTrace() {
    detail_->showTrace();
}

void OrderDetailVC::tapWriteNote() {
    if (!detail_->mayWriteNote()) {
        return;
    }
    // The input dialog is shared and can outlive this screen, so its callbacks capture this
    // guarded pointer and not the screen. QPointer becomes null once the presenter is deleted, and
    // the callbacks then do nothing.
    QPointer<OrderDetail> detail(detail_.get());
    FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
    dialog->showInputWithTitle(
        QStringLiteral("添加订单备注"), QStringLiteral("确认"), QString(),
        [detail, dialog] {
            // The text is read from the dialog when this callback runs, so it includes everything
            // typed until then.
            if (detail) {
                detail->saveNote(dialog->inputText->toPlainText());
            }
        },
        [detail](const QString& text, bool* accept) {
            // The flag is only ever turned to false, for a text the presenter refuses; otherwise
            // the dialog's own value stands.
            if (detail && !detail->acceptNote(text)) {
                *accept = false;
            }
        },
        nullptr);
}

// The chat opens only when the presenter reports that the data went out; on false the screen stays
// as it is.
void OrderDetailVC::tapSend() {
    if (detail_->sendCustomerData()) {
        tapPelmo();
    }
}

// The check guards the dereference below, which would be undefined for an empty optional. tapSend
// relies on it as well.
void OrderDetailVC::tapPelmo() {
    if (detail_->user()) {
        ShopChatOpener::openChat(*detail_->user());
    }
}

int OrderDetailVC::numberOfRowsInSection(TableView*, int) {
    return static_cast<int>(detail_->tableData().size());
}

// The height follows the kind of the row itself and not the chosen tab, so it fits the cell that
// cellForRowAtIndexPath picks for the same row.
int OrderDetailVC::heightForRowAtIndexPath(TableView*, const IndexPath& indexPath) {
    return std::holds_alternative<OrderGoodsRow>(detail_->tableData().at(indexPath.row))
               ? OrderDetailCell::kHeight
               : OrderTrace::kHeight;
}

TableViewCell* OrderDetailVC::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    const OrderDetailRow& row = detail_->tableData().at(indexPath.row);
    // get_if returns null when the row is not goods, and the code then takes it for a trace step.
    // A third kind of row would make the std::get below throw, so it needs its own branch here and
    // in the height.
    if (const auto* goods = std::get_if<OrderGoodsRow>(&row)) {
        auto* cell = static_cast<OrderDetailCell*>(
            table->dequeueReusableCellWithIdentifier(OrderDetailCell::kReuseIdentifier));
        cell->configWithDic(*goods);
        return cell;
    }
    auto* cell =
        static_cast<OrderTrace*>(table->dequeueReusableCellWithIdentifier(OrderTrace::kReuseIdentifier));
    // The flag tells the cell whether it is the top row of the trace.
    cell->config(std::get<OrderTraceStep>(row), indexPath.row == 0);
    return cell;
}
