/*
 * Shows the rows of the presenter goods_ in a table and turns what the user does into calls on it.
 * The search button, the return key, the table's load-more and the buttons of a row all end there;
 * its changed signal then has the table read everything again. The table callbacks keep no copy of
 * the rows, so what they return follows the presenter's state at that moment. An empty list is
 * drawn as one placeholder row, and row count, height and cell have to agree on when that is.
 */
#include "viewController/shop/RecommendationGoodsViewController.h"

#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"
#include "cell/RecommendationGoodsTableViewCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "view/EmptyListCell.h"
#include "view/PresenterNotices.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// The section label starts at 5 and is 17 high; 5 more below it make 27.
constexpr int kHeaderHeight = 27;
// The field and the button are 30 high with 7 above and below: 44, which is also where the table
// starts.
constexpr int kSearchHeight = 44;
} // namespace

RecommendationGoodsViewController::RecommendationGoodsViewController(QWidget* parent)
    : QWBaseController(parent), goods_(new RecommendationGoodsList(CurrentSession::current())) {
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
    // A row is used through its cell's send and add callbacks; this class handles no row taps.
    tableView->setAllowsSelection(false);
    // cellForRowAtIndexPath casts the dequeued cells statically, so the factory under an
    // identifier must keep making the type that is cast to there.
    tableView->registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell(); });
    tableView->registerCell(RecommendationGoodsTableViewCell::kReuseIdentifier,
                            [] { return new RecommendationGoodsTableViewCell(); });
    connect(searchButton, &QPushButton::clicked, this,
            &RecommendationGoodsViewController::searchBarSearchButtonClicked);
    connect(searchBar, &QLineEdit::returnPressed, this,
            &RecommendationGoodsViewController::searchBarSearchButtonClicked);
    showPresenterNotices(*goods_, this);
    // With the screen as context Qt drops the connection when the screen is destroyed, so the
    // lambda cannot reach a deleted table should the presenter live longer.
    connect(goods_.get(), &RecommendationGoodsList::changed, this, [this] { tableView->reloadData(); });
    // Ends the table's loading state on its own signal, without a reload.
    connect(goods_.get(), &RecommendationGoodsList::loadMoreEnded, this,
            [this] { tableView->endLoadingMore(); });
}

void RecommendationGoodsViewController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("RecommendationGoods"),
                               [] { return new RecommendationGoodsViewController(); });
}

void RecommendationGoodsViewController::viewDidLoad() {
    tableView->setLoadMoreHandler([this] { startLoadingSearch(); });
    // Comes last: the signal connections from the constructor and the load-more handler are in
    // place before the first rows can arrive.
    goods_->loadStored();
}

void RecommendationGoodsViewController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    const int w = width();
    // At a width of 320 the field runs from 8 to 242 and the button from 248 to 312, leaving a gap
    // of 6 and a right margin of 8.
    searchBar->setGeometry(8, 7, w - 86, 30);
    searchButton->setGeometry(w - 72, 7, 64, 30);
    tableView->setGeometry(0, kSearchHeight, w, height() - kSearchHeight);
    // The empty row takes the list's height, known only now: it is laid out again with it.
    if (goods_->rows().isEmpty()) {
        tableView->reloadData();
    }
}

void RecommendationGoodsViewController::searchBarSearchButtonClicked() {
    searchBar->clearFocus();
    goods_->search(searchBar->text());
}

void RecommendationGoodsViewController::startLoadingSearch() {
    goods_->loadMore();
}

// Hands the link to the presenter before popping, as the screen may not outlive the pop; no member
// is used after it. Outside a navigation stack the link is still sent and the screen stays.
void RecommendationGoodsViewController::onSendAction(const QString& link) {
    goods_->send(link);
    if (navigationController()) {
        navigationController()->popViewControllerAnimated(true);
    }
}

void RecommendationGoodsViewController::addRecommendation(const RecommendationGoods& goods) {
    goods_->addRecommendation(goods);
}

// No goods give 1, the placeholder row; 7 goods give 7.
int RecommendationGoodsViewController::numberOfRowsInSection(TableView*, int) {
    return std::max(1, static_cast<int>(goods_->rows().size()));
}

// The placeholder fills what the section header leaves: a viewport of 500 with the header shown
// gives 500 - 27 = 473.
int RecommendationGoodsViewController::heightForRowAtIndexPath(TableView* table, const IndexPath&) {
    return goods_->rows().isEmpty() ? table->viewport()->height() - heightForHeaderInSection(table, 0)
                                    : RecommendationGoodsTableViewCell::kHeight;
}

int RecommendationGoodsViewController::heightForHeaderInSection(TableView*, int) {
    return goods_->showsHeader() ? kHeaderHeight : 0;
}

// Tests the same condition as heightForHeaderInSection, so a header view exists exactly when
// height is reserved for it.
QWidget* RecommendationGoodsViewController::viewForHeaderInSection(TableView*, int) {
    if (!goods_->showsHeader()) {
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
    // Must come before the row is read: the placeholder's index 0 would be out of range in an
    // empty list.
    if (goods_->rows().isEmpty()) {
        auto* empty = static_cast<EmptyListCell*>(
            table->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
        empty->tipLabel->setText(QStringLiteral("暂无相关推荐商品"));
        return empty;
    }
    auto* cell = static_cast<RecommendationGoodsTableViewCell*>(
        table->dequeueReusableCellWithIdentifier(RecommendationGoodsTableViewCell::kReuseIdentifier));
    // Set again on every dequeue, since a reused cell may come from another row; the cell passes
    // its link or goods along, so the callbacks need not capture an index.
    cell->onSendAction = [this](const QString& link) { onSendAction(link); };
    cell->onAddAction = [this](const RecommendationGoods& goods) { addRecommendation(goods); };
    cell->config(goods_->rows().at(indexPath.row), goods_->isSearchMode());
    return cell;
}
