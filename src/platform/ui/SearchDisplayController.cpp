/*
 * Puts a search field and a second table for results beside an existing table, and shows the
 * results over it while the field holds text. Each change of the text goes through textChanged(),
 * which tells the handler, then places, raises and reloads the results table. The filter on the
 * contents table keeps the results on the same spot when that table moves or is resized.
 */
#include "platform/ui/SearchDisplayController.h"

#include "platform/ui/TableView.h"
#include "platform/ui/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

SearchDisplayController::SearchDisplayController(TableView* contentsTable)
    : QObject(contentsTable), contents_(contentsTable) {
    // The bar and the results table become children of this widget, so the contents table needs
    // its parent before it is passed in.
    QWidget* host = contentsTable->parentWidget();
    bar_ = new QWidget(host);
    bar_->setObjectName(QStringLiteral("searchBar"));
    bar_->setAttribute(Qt::WA_StyledBackground);
    bar_->setStyleSheet(QStringLiteral("#searchBar{background:#c9c9ce;}"));
    auto* layout = new QHBoxLayout(bar_);
    layout->setContentsMargins(8, 7, 8, 7);
    layout->setSpacing(6);
    field_ = new QLineEdit(bar_);
    field_->setObjectName(QStringLiteral("searchField"));
    field_->setFont(Theme::font(14));
    field_->setPlaceholderText(QStringLiteral("搜索"));
    field_->setClearButtonEnabled(true);
    field_->setStyleSheet(
        QStringLiteral("QLineEdit{background:white;border:none;border-radius:5px;padding:3px 6px;}"));
    layout->addWidget(field_);
    cancel_ = new QPushButton(QStringLiteral("取消"), bar_);
    cancel_->setObjectName(QStringLiteral("searchCancel"));
    cancel_->setFont(Theme::font(14));
    cancel_->setFlat(true);
    cancel_->setStyleSheet(QStringLiteral("QPushButton{color:#808080;border:none;}"));
    cancel_->hide();
    layout->addWidget(cancel_);

    results_ = new TableView(host);
    results_->setObjectName(QStringLiteral("searchResultsTable"));
    results_->hide();

    connect(field_, &QLineEdit::textChanged, this, &SearchDisplayController::textChanged);
    connect(cancel_, &QPushButton::clicked, this, &SearchDisplayController::clearSearch);
    field_->installEventFilter(this);
    contentsTable->installEventFilter(this);
}

void SearchDisplayController::setPlaceholder(const QString& text) {
    field_->setPlaceholderText(text);
}

bool SearchDisplayController::isActive() const {
    return !field_->text().isEmpty();
}

void SearchDisplayController::clearSearch() {
    // Emptying a field that held text emits textChanged, which tells the handler and hides the
    // results.
    field_->clear();
    field_->clearFocus();
    cancel_->hide();
}

void SearchDisplayController::refresh() {
    if (isActive()) {
        textChanged(field_->text());
    }
}

bool SearchDisplayController::eventFilter(QObject* watched, QEvent* event) {
    // Losing focus doesn't hide the button; clearSearch() does, so it stays while results are
    // browsed.
    if (watched == field_ && event->type() == QEvent::FocusIn) {
        cancel_->show();
    } else if (watched == contents_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placeResults();
    }
    return QObject::eventFilter(watched, event);
}

void SearchDisplayController::textChanged(const QString& text) {
    // Called for an empty text too, and before reloadData(), so the handler can update what the
    // table then reads.
    if (handler_) {
        handler_(text);
    }
    if (text.isEmpty()) {
        results_->hide();
        return;
    }
    placeResults();
    results_->show();
    results_->raise();
    results_->reloadData();
}

void SearchDisplayController::placeResults() {
    if (contents_) {
        // Both tables are given the same parent, so the geometry can be copied as it is.
        results_->setGeometry(contents_->geometry());
    }
}
