#include "viewController/shop/RecommendationGoodsViewController.h"

#include "DBModel/RecommendationGoodsDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/LogicManager.h"
#include "LogicManager/OutgoingChat.h"
#include "LogicManager/Session.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "Utility/NSDictionary_Extend.h"
#include "cell/RecommendationGoodsTableViewCell.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "request/HttpGoodsRequests.h"
#include "view/EmptyListCell.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {
constexpr int kHeaderHeight = 27;
constexpr int kSearchHeight = 44;

QString notFound(const QString& keyword) {
    return QStringLiteral("抱歉，没有找到“%1”的搜索结果").arg(keyword);
}
} // namespace

RecommendationGoodsViewController::RecommendationGoodsViewController(QWidget* parent)
    : QWBaseController(parent), session_(Session::current()) {
    setTitle(QStringLiteral("推荐商品"));
    setHidesBottomBarWhenPushed(true);
    searchBar = new QLineEdit(this);
    searchBar->setObjectName(QStringLiteral("searchBar"));
    searchBar->setPlaceholderText(QStringLiteral("搜索商品"));
    searchBar->setFont(Theme::font(14));
    searchBar->setClearButtonEnabled(true);
    searchButton = new QPushButton(QStringLiteral("搜索"), this);
    searchButton->setObjectName(QStringLiteral("searchButton"));
    searchButton->setFont(Theme::font(14));
    tableView = new TableView(this);
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->setAllowsSelection(false);
    tableView->registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell(); });
    tableView->registerCell(RecommendationGoodsTableViewCell::kReuseIdentifier,
                            [] { return new RecommendationGoodsTableViewCell(); });
    connect(searchButton, &QPushButton::clicked, this,
            &RecommendationGoodsViewController::searchBarSearchButtonClicked);
    connect(searchBar, &QLineEdit::returnPressed, this,
            &RecommendationGoodsViewController::searchBarSearchButtonClicked);
}

void RecommendationGoodsViewController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("RecommendationGoods"),
                               [] { return new RecommendationGoodsViewController(); });
}

void RecommendationGoodsViewController::viewDidLoad() {
    recommGoodsArray_ = storedGoods();
    tableView->setLoadMoreHandler([this] { startLoadingSearch(); });
    tableView->reloadData();
}

void RecommendationGoodsViewController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    const int w = width();
    searchBar->setGeometry(8, 7, w - 86, 30);
    searchButton->setGeometry(w - 72, 7, 64, 30);
    tableView->setGeometry(0, kSearchHeight, w, height() - kSearchHeight);
}

QList<RecommendationGoods> RecommendationGoodsViewController::storedGoods() const {
    QList<RecommendationGoods> out;
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    if (!store) {
        return out;
    }
    for (const RecommendationGoodsDB& row :
         store->main().fetch<RecommendationGoodsDB>({}, {store::desc(&RecommendationGoodsDB::sku)})) {
        RecommendationGoods goods;
        goods.name = row.name.value_or(QString());
        goods.imgUrl = row.url.value_or(QString());
        goods.price = row.price.value_or(QString());
        goods.url = row.link.value_or(QString());
        goods.sku = row.sku.value_or(QString());
        goods.stored = true;
        out.append(goods);
    }
    return out;
}

void RecommendationGoodsViewController::searchBarSearchButtonClicked() {
    searchBar->clearFocus();
    isSearchMode_ = true;
    needShowHeader_ = false;
    currentSearchText_ = searchBar->text();
    currentSearchPage_ = 1;
    ++generation_;
    CDQWProgressHUD::showHUD();
    requestPage(true);
}

void RecommendationGoodsViewController::startLoadingSearch() {
    if (currentSearchPage_ > searchTotalPages_) {
        tableView->endLoadingMore();
        return;
    }
    requestPage(false);
}

void RecommendationGoodsViewController::requestPage(bool first) {
    const qint64 page = currentSearchPage_++;
    const int generation = generation_;
    if (!first) {
        pullPending_ = true;
    }
    const QString keyword = currentSearchText_;
    QPointer<RecommendationGoodsViewController> self(this);
    auto current = [self, generation] { return self && self->generation_ == generation; };
    HttpShopPrSearch::requestWithKeyword(
        keyword, QString::number(page), LogicManager::sharedLogicManager().currentPin(),
        [self, current, first, keyword](const QJsonValue& reply) {
            if (first) {
                CDQWProgressHUD::hideHUD();
            } else if (self) {
                self->pullPending_ = false;
            }
            if (!current()) {
                // A pull-up of a search since replaced: its footer ends all the same.
                if (self && !first) {
                    self->tableView->endLoadingMore();
                }
                return;
            }
            const QJsonObject data = getDicElementForKey(reply.toObject(), QStringLiteral("data"));
            self->searchTotalPages_ = getIntegerElementForKey(data, QStringLiteral("totalPage"));
            const QJsonArray list = getArrayElementForKey(data, QStringLiteral("dataList"));
            if (first && list.isEmpty()) {
                CDQWProgressHUD::showAutoDissmissHUDByText(notFound(keyword));
                return;
            }
            if (first) {
                self->recommGoodsArray_.clear();
            }
            for (const QJsonValue& row : list) {
                self->recommGoodsArray_.append(RecommendationGoods::fromJson(row.toObject()));
            }
            if (!self->pullPending_) {
                self->tableView->endLoadingMore();
            }
            self->tableView->reloadData();
        },
        [self, current, first, keyword](const std::optional<RequestError>&) {
            if (first) {
                CDQWProgressHUD::hideHUD();
            } else if (self) {
                self->pullPending_ = false;
            }
            if (!current()) {
                if (self && !first) {
                    self->tableView->endLoadingMore();
                }
                return;
            }
            if (first) {
                CDQWProgressHUD::showAutoDissmissHUDByText(notFound(keyword));
                self->needShowHeader_ = true;
            } else {
                self->tableView->endLoadingMore();
            }
        });
}

void RecommendationGoodsViewController::onSendAction(const QString& link) {
    if (user_ && session_) {
        session_->outgoing().sendMsgToUser(link, user_, 1);
    }
    if (navigationController()) {
        navigationController()->popViewControllerAnimated(true);
    }
}

void RecommendationGoodsViewController::addRecommendation(const RecommendationGoods& goods) {
    CDQWProgressHUD::showHUD();
    QPointer<RecommendationGoodsViewController> self(this);
    HttpShopPrSet::requestWithSku(
        goods.sku,
        [goods, weak = std::weak_ptr<Session>(session_)](const QJsonValue& reply) {
            CDQWProgressHUD::hideHUD();
            if (getIntegerElementForKey(reply.toObject(), QStringLiteral("code")) != 1) {
                CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("添加推荐商品失败"));
                return;
            }
            CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("添加推荐商品成功"));
            const std::shared_ptr<Session> session = weak.lock();
            const std::shared_ptr<store::Store> store = session ? session->store() : nullptr;
            if (goods.stored || !store) {
                return;
            }
            const bool saved = store->write([&goods](store::WriteContext& w) {
                RecommendationGoodsDB row;
                row.name = goods.name;
                row.url = goods.imgUrl;
                row.price = goods.price;
                row.link = goods.url;
                row.sku = goods.sku;
                w.save(row);
            });
            if (!saved) {
                Log::info(
                    QStringLiteral("Error: recommended goods: could not store product %1").arg(goods.sku));
            }
        },
        [](const std::optional<RequestError>&) {
            CDQWProgressHUD::hideHUD();
            CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("添加推荐商品失败"));
        });
}

int RecommendationGoodsViewController::numberOfRowsInSection(TableView*, int) {
    return std::max(1, static_cast<int>(recommGoodsArray_.size()));
}

int RecommendationGoodsViewController::heightForRowAtIndexPath(TableView* table, const IndexPath&) {
    return recommGoodsArray_.isEmpty() ? table->viewport()->height() - heightForHeaderInSection(table, 0)
                                       : RecommendationGoodsTableViewCell::kHeight;
}

int RecommendationGoodsViewController::heightForHeaderInSection(TableView*, int) {
    return needShowHeader_ ? kHeaderHeight : 0;
}

QWidget* RecommendationGoodsViewController::viewForHeaderInSection(TableView*, int) {
    if (!needShowHeader_) {
        return nullptr;
    }
    auto* header = new QWidget();
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("background:#D9DCDF;"));
    auto* label = new QLabel(QStringLiteral("店铺推荐"), header);
    label->setGeometry(10, 5, 100, 17);
    label->setFont(Theme::font(14));
    label->setStyleSheet(QStringLiteral("color:#000333;"));
    return header;
}

TableViewCell* RecommendationGoodsViewController::cellForRowAtIndexPath(TableView* table,
                                                                        const IndexPath& indexPath) {
    if (recommGoodsArray_.isEmpty()) {
        auto* empty = static_cast<EmptyListCell*>(
            table->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
        empty->tipLabel->setText(QStringLiteral("暂无相关推荐商品"));
        return empty;
    }
    auto* cell = static_cast<RecommendationGoodsTableViewCell*>(
        table->dequeueReusableCellWithIdentifier(RecommendationGoodsTableViewCell::kReuseIdentifier));
    cell->onSendAction = [this](const QString& link) { onSendAction(link); };
    cell->onAddAction = [this](const RecommendationGoods& goods) { addRecommendation(goods); };
    cell->config(recommGoodsArray_.at(indexPath.row), isSearchMode_);
    return cell;
}
