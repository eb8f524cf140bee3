/*
 * Fills one row list either from the stored recommendations or from a paged goods search, and
 * sends or recommends single products. search and loadMore both go through requestPage, which
 * takes the next page number and the current generation with it; the reply is matched against
 * generation_ before it touches the rows. The total page count from the latest accepted reply
 * decides when loadMore stops. addRecommendation works apart from the search and asks the server
 * before it writes to the store.
 */
#include "presenter/shop/RecommendationGoodsList.h"

#include "DBModel/RecommendationGoodsDB.h"
#include "LogicManager/OutgoingChat.h"
#include "LogicManager/Session.h"
#include "Utility/NSDictionary_Extend.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "request/HttpGoodsRequests.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace {
QString notFound(const QString& keyword) {
    return QStringLiteral("抱歉，没有找到“%1”的搜索结果").arg(keyword);
}
} // namespace

RecommendationGoodsList::RecommendationGoodsList(std::shared_ptr<Session> session, QObject* parent)
    : Presenter(parent), session_(std::move(session)) {}

void RecommendationGoodsList::loadStored() {
    rows_ = storedGoods();
    emit changed();
}

QList<RecommendationGoods> RecommendationGoodsList::storedGoods() const {
    QList<RecommendationGoods> out;
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    if (!store) {
        return out;
    }
    for (const RecommendationGoodsDB& row :
         store->main().fetch<RecommendationGoodsDB>({}, {store::desc(&RecommendationGoodsDB::sku)})) {
        RecommendationGoods goods;
        goods.name = row.name.value_or(QString());
        // The names cross over: the record's url is the picture address, and its link is the
        // goods' url. addRecommendation writes them the same way round, so both places must change
        // together.
        goods.imgUrl = row.url.value_or(QString());
        goods.price = row.price.value_or(QString());
        goods.url = row.link.value_or(QString());
        goods.sku = row.sku.value_or(QString());
        goods.stored = true;
        out.append(goods);
    }
    return out;
}

void RecommendationGoodsList::search(const QString& keyword) {
    isSearchMode_ = true;
    needShowHeader_ = false;
    currentSearchText_ = keyword;
    currentSearchPage_ = 1;
    ++generation_;
    emit busy(QString());
    requestPage(true);
}

void RecommendationGoodsList::loadMore() {
    // currentSearchPage_ is the page to ask for next. With a total of 3, pages 2 and 3 are asked
    // for, and at 4 the footer ends without a request. Before the first search 1 > 0 holds, so
    // nothing is asked either.
    if (currentSearchPage_ > searchTotalPages_) {
        emit loadMoreEnded();
        return;
    }
    requestPage(false);
}

void RecommendationGoodsList::requestPage(bool first) {
    const qint64 page = currentSearchPage_++;
    const int generation = generation_;
    if (!first) {
        pullPending_ = true;
    }
    const QString keyword = currentSearchText_;
    QPointer<RecommendationGoodsList> self(this);
    // Ends the wait for this reply and tells whether it is for the search shown now. A pull-up of a
    // search since replaced still ends its footer. Called with the presenter alive.
    auto take = [self, first, generation] {
        // Done before the generation test because each search emits busy once, and a replaced
        // search must still end its own.
        if (first) {
            emit self->busyEnded();
        } else {
            self->pullPending_ = false;
        }
        if (self->generation_ == generation) {
            return true;
        }
        if (!first) {
            emit self->loadMoreEnded();
        }
        return false;
    };
    HttpShopPrSearch::requestWithKeyword(
        Session::contextOf(session_), keyword, QString::number(page), session_ ? session_->pin() : QString(),
        [self, take, first, keyword](const QJsonValue& reply) {
            // The order matters: take uses self without a check, and it must run just once for a
            // reply since it emits signals.
            if (!self || !take()) {
                return;
            }
            const QJsonObject data = getDicElementForKey(reply.toObject(), QStringLiteral("data"));
            self->searchTotalPages_ = getIntegerElementForKey(data, QStringLiteral("totalPage"));
            const QJsonArray list = getArrayElementForKey(data, QStringLiteral("dataList"));
            // An empty first page leaves the earlier rows in place, so changed is not emitted.
            if (first && list.isEmpty()) {
                emit self->toast(notFound(keyword));
                return;
            }
            if (first) {
                self->rows_.clear();
            }
            for (const QJsonValue& row : list) {
                self->rows_.append(RecommendationGoods::fromJson(row.toObject()));
            }
            // take has just cleared pullPending_ for a pull-up's reply, so its footer ends here.
            // For a first page the flag is still true while a pull-up of the earlier search is on
            // its way, and that reply ends the footer itself.
            if (!self->pullPending_) {
                emit self->loadMoreEnded();
            }
            emit self->changed();
        },
        [self, take, first, keyword](const std::optional<RequestError>&) {
            if (!self || !take()) {
                return;
            }
            if (first) {
                emit self->toast(notFound(keyword));
                self->needShowHeader_ = true;
            } else {
                emit self->loadMoreEnded();
            }
        });
}

void RecommendationGoodsList::send(const QString& link) {
    if (user_ && session_) {
        session_->outgoing().sendMsgToUser(link, user_, 1);
    }
}

// The callback owns a copy of goods and only a weak_ptr to the session, so storing works without
// the presenter yet does not keep the session alive. rows_ is not changed here; a newly stored
// product appears with the next loadStored.
void RecommendationGoodsList::addRecommendation(const RecommendationGoods& goods) {
    emit busy(QString());
    // Told wherever the agent is by then: the screen releases this presenter as it goes.
    const AnswerToken token = awaitAnswer(session_ ? session_->scope() : nullptr);
    QPointer<RecommendationGoodsList> self(this);
    HttpShopPrSet::requestWithSku(
        Session::contextOf(session_), goods.sku,
        // The product is stored once the server took it, also when the screen has gone by then.
        [self, token, goods, weak = std::weak_ptr<Session>(session_)](const QJsonValue& reply) {
            const bool added = getIntegerElementForKey(reply.toObject(), QStringLiteral("code")) == 1;
            const bool tell = self && self->answerCame(token);
            if (self) {
                emit self->busyEnded();
            }
            if (tell) {
                emit self->toast(added ? QStringLiteral("添加推荐商品成功")
                                       : QStringLiteral("添加推荐商品失败"));
            }
            const std::shared_ptr<Session> session = weak.lock();
            const std::shared_ptr<store::Store> store = session ? session->store() : nullptr;
            // A product that was read from the store is already there and is not written again.
            if (!added || goods.stored || !store) {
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
        [self, token](const std::optional<RequestError>&) {
            const bool tell = self && self->answerCame(token);
            if (self) {
                emit self->busyEnded();
            }
            if (tell) {
                emit self->toast(QStringLiteral("添加推荐商品失败"));
            }
        });
}
