/*
 * Builds a grid of tappable tiles, one for each plugin and a last one for adding a plugin.
 * configData adjusts the number of tiles, refills them and lays them out; a tile only emits
 * tapped, and the row turns its position into a plugin for the delegate. That lookup reads
 * dataArry at the time of the tap, so dataArry and the tiles have to change together.
 */
#include "cell/pluginFuncCell.h"

#include "UI_Extensions/UIImageViewLoading.h"
#include "cell/pluginDelegate.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

pnFuncCollectCell::pnFuncCollectCell(QWidget* parent) : QWidget(parent) {
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("pnFuncCollectCell { background: white; }"));
    imgIcon = new ImageView(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    labelName = new QLabel(this);
    labelName->setObjectName(QStringLiteral("labelName"));
    labelName->setFont(Theme::font(13));
    labelName->setAlignment(Qt::AlignCenter);
    labelName->setTextFormat(Qt::PlainText);
}

// The tile takes its own press, so the table around it does not take the tap for its row.
void pnFuncCollectCell::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void pnFuncCollectCell::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the tile cancels the tap.
    if (rect().contains(event->position().toPoint())) {
        emit tapped();
    }
}

pluginFuncCell::pluginFuncCell(QWidget* parent)
    : TableViewCell(QString::fromLatin1(kReuseIdentifier), parent) {
    setSelectionStyle(SelectionStyle::None);
    setShowsSeparator(false);
}

void pluginFuncCell::paintEvent(QPaintEvent*) {
    // This grey shows through the one-pixel gaps that layoutTiles leaves, and so draws the lines
    // between tiles.
    QPainter(this).fillRect(rect(), QColor(0xEE, 0xEE, 0xEE));
}

int pluginFuncCell::heightFor(int count) {
    // The 1 is the add item and the 2 rounds up: no plugins give one row (100), 2 plugins still
    // one, 3 plugins two (200).
    return (count + 1 + 2) / 3 * kTileHeight;
}

void pluginFuncCell::configData(const std::vector<PluginDB>& plugins) {
    dataArry = plugins;
    const int m = int(plugins.size());
    while (tiles_.size() < m + 1) {
        auto* tile = new pnFuncCollectCell(this);
        // Tiles are added and removed only at the end, so a tile's index stays true for its whole
        // life and can be captured once.
        const int index = int(tiles_.size());
        connect(tile, &pnFuncCollectCell::tapped, this, [this, index] {
            if (!delegate) {
                return;
            }
            // The add tile's index equals the size of dataArry, so it falls through to nullopt.
            delegate->pluginClick(index < int(dataArry.size()) ? std::optional<PluginDB>(dataArry[index])
                                                               : std::nullopt);
        });
        // A child added to a parent that is already visible stays hidden until it is shown.
        tile->show();
        tiles_.append(tile);
    }
    while (tiles_.size() > m + 1) {
        delete tiles_.takeLast();
    }
    for (int i = 0; i <= m; ++i) {
        pnFuncCollectCell* tile = tiles_[i];
        if (i < m) {
            tile->labelName->setText(plugins[i].name.value_or(QString()));
            UIImageViewLoading::setImageWithString(tile->imgIcon, plugins[i].icon.value_or(QString()),
                                                   QStringLiteral("plugin_mvk"));
        } else {
            tile->labelName->setText(QStringLiteral("添加插件"));
            UIImageViewLoading::setImageWithString(tile->imgIcon, QString(), QStringLiteral("plugin_add"));
        }
    }
    layoutTiles();
}

void pluginFuncCell::layoutSubviews() {
    layoutTiles();
}

void pluginFuncCell::layoutTiles() {
    // Two pixels go to the gaps between three columns: a width of 302 gives tiles of 100 at 0, 101
    // and 202.
    const int tileWidth = (width() - 2) / 3;
    for (int i = 0; i < int(tiles_.size()); ++i) {
        pnFuncCollectCell* tile = tiles_[i];
        tile->setGeometry((i % 3) * (tileWidth + 1), (i / 3) * kTileHeight, tileWidth, kTileHeight - 1);
        tile->imgIcon->setGeometry((tileWidth - 44) / 2, 16, 44, 44);
        tile->labelName->setGeometry(0, 66, tileWidth, 24);
    }
}
