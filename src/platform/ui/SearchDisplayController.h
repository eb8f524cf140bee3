#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;
class TableView;

// A search bar above a list and the results table it lays over that list
// while a search text is given. The screen answers both tables from the same
// data source and delegate, telling them apart by identity; on each change of
// the text it is asked to refresh its results before the results table reloads.
class SearchDisplayController : public QObject {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 44;

    // The bar is made as a child of the list's parent; the screen places it.
    explicit SearchDisplayController(TableView* contentsTable);

    QWidget* searchBar() const { return bar_; }
    QLineEdit* searchField() const { return field_; }
    QPushButton* cancelButton() const { return cancel_; }
    TableView* searchResultsTableView() const { return results_; }
    TableView* contentsTableView() const { return contents_; }

    // Runs with the new text before the results table reloads.
    void setSearchHandler(std::function<void(const QString& text)> handler) { handler_ = std::move(handler); }
    void setPlaceholder(const QString& text);

    // Shown while the text is not empty.
    bool isActive() const;
    // Empties the text, which hides the results and gives up the keyboard.
    void clearSearch();
    // Asks for the results again with the current text (the list under them changed).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textChanged(const QString& text);
    void placeResults();

    QPointer<TableView> contents_;
    QWidget* bar_;
    QLineEdit* field_;
    QPushButton* cancel_;
    TableView* results_;
    std::function<void(const QString&)> handler_;
};
