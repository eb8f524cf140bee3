/*
 * Gives each row of a fixed table its own reuse identifier, so that a cell is built only when the
 * table has none for that row.
 */
#include "viewController/settings/StaticTable.h"

#include "platform/ui/Theme.h"

#include <QLabel>

TableViewCell* StaticTable::cell(TableView* table, const IndexPath& indexPath,
                                 const std::function<TableViewCell*(const QString&)>& make) {
    // Section 1, row 2 becomes "static-1-2"; the dash keeps section 1, row 11 apart from section
    // 11, row 1.
    const QString identifier = QStringLiteral("static-%1-%2").arg(indexPath.section).arg(indexPath.row);
    if (TableViewCell* cell = table->dequeueReusableCellWithIdentifier(identifier)) {
        return cell;
    }
    return make(identifier);
}

TableViewCell* StaticTable::textCell(const QString& identifier, const QString& text, bool disclosure) {
    auto* cell = new TableViewCell(identifier);
    cell->textLabel()->setText(text);
    cell->textLabel()->setFont(Theme::font(15));
    if (disclosure) {
        cell->setAccessoryType(TableViewCell::Accessory::DisclosureIndicator);
    }
    return cell;
}
