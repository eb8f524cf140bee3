#pragma once

#include "platform/ui/TableView.h"

#include <functional>

// The rows of a static settings table: each row keeps the one cell made for
// it, with the outlets in it, for the table's life.
class StaticTable {
public:
    static TableViewCell* cell(TableView* table, const IndexPath& indexPath,
                               const std::function<TableViewCell*(const QString& identifier)>& make);
    // A plain row: its text and a disclosure arrow.
    static TableViewCell* textCell(const QString& identifier, const QString& text, bool disclosure = true);
};
