/*
 * Builds a grid of figures, three to a row, padded with empty tiles so that the last row is
 * complete. configData sets plugins and figures together, and showFigure later replaces a single
 * figure without touching the rest. Taps go from tile to row to delegate, with the plugin looked
 * up in dataArry by position. heightFor and layoutTiles use the same row step, so a change to one
 * needs the other.
 */
#include "cell/pluginStaticsCell.h"

#include "cell/pluginDelegate.h"
#include "platform/ui/Theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

pnStaticsCollectCell::pnStaticsCollectCell(QWidget* parent) : QWidget(parent) {
    // Needed for a QWidget subclass to paint the background of its style sheet.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("pnStaticsCollectCell { background: #EEEEEE; }"));
    labelData = new QLabel(this);
    labelData->setObjectName(QStringLiteral("labelData"));
    labelData->setFont(Theme::font(20, true));
    labelData->setStyleSheet(QStringLiteral("color: #4A6CB9;"));
    labelName = new QLabel(this);
    labelName->setObjectName(QStringLiteral("labelName"));
    labelName->setFont(Theme::font(13));
    labelName->setStyleSheet(QStringLiteral("color: #666666;"));
    for (QLabel* label : {labelData, labelName}) {
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText);
    }
    // The layout places both labels inside the tile, so the row sets only the tile's own geometry.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 8, 4, 8);
    layout->addWidget(labelData);
    layout->addWidget(labelName);
}

void pnStaticsCollectCell::configData(const PluginDB& row, const QString& figure) {
    plugin = row;
    labelData->setText(figure);
    labelName->setText(row.name.value_or(QString()));
}

void pnStaticsCollectCell::configEmpty() {
    // A kept tile may have shown a plugin in the previous fill, so the plugin is dropped along
    // with the texts.
    plugin.reset();
    labelData->clear();
    labelName->clear();
}

// The tile takes its own press, so the table around it does not take the tap for its row.
void pnStaticsCollectCell::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void pnStaticsCollectCell::mouseReleaseEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint())) {
        emit tapped();
    }
}

pluginStaticsCell::pluginStaticsCell(QWidget* parent)
    : TableViewCell(QString::fromLatin1(kReuseIdentifier), parent) {
    setSelectionStyle(SelectionStyle::None);
    setShowsSeparator(false);
}

void pluginStaticsCell::paintEvent(QPaintEvent*) {
    // The gaps between the tiles show this colour as lines, over the table's own.
    QPainter(this).fillRect(rect(), QColor(211, 211, 211, 77));
}

int pluginStaticsCell::heightFor(int count) {
    // Rounds up to whole rows: 4 plugins make 2 rows and 2 x 81 + 1 = 163 pixels.
    const int rows = (count + 2) / 3;
    return rows == 0 ? 0 : rows * (kTileHeight + 1) + 1;
}

void pluginStaticsCell::configData(const std::vector<PluginDB>& plugins,
                                   const std::vector<QString>& figures) {
    dataArry = plugins;
    const int n = int(plugins.size());
    // Rounds up to a multiple of three: 4 plugins get 6 tiles, 3 get 3, and none get none.
    const int count = n % 3 == 0 ? n : (n / 3) * 3 + 3;
    while (tiles_.size() < count) {
        auto* tile = new pnStaticsCollectCell(this);
        const int index = int(tiles_.size());
        connect(tile, &pnStaticsCollectCell::tapped, this, [this, index] {
            // Filler tiles have an index past the end of dataArry, so tapping one does nothing.
            if (index < int(dataArry.size()) && delegate) {
                delegate->pluginClick(dataArry[index]);
            }
        });
        tiles_.append(tile);
    }
    while (tiles_.size() > count) {
        // Deleting the tile also takes it out of the row's children and ends its connection.
        delete tiles_.takeLast();
    }
    for (int i = 0; i < count; ++i) {
        if (i < n) {
            // The list of figures may be shorter than the plugins; a tile without one stays blank
            // above its name until showFigure fills it.
            tiles_[i]->configData(plugins[i], size_t(i) < figures.size() ? figures[i] : QString());
        } else {
            tiles_[i]->configEmpty();
        }
        tiles_[i]->show();
    }
    layoutTiles();
}

void pluginStaticsCell::showFigure(int index, const QString& figure) {
    // The index counts in the latest fill. Checking it against dataArry keeps a figure off the
    // filler tiles and ignores one whose position no longer exists.
    if (index >= 0 && index < int(dataArry.size()) && index < tiles_.size()) {
        tiles_[index]->labelData->setText(figure);
    }
}

void pluginStaticsCell::layoutSubviews() {
    layoutTiles();
}

void pluginStaticsCell::layoutTiles() {
    const int tileWidth = (width() - 2) / 3;
    for (int i = 0; i < int(tiles_.size()); ++i) {
        // The leading 1 leaves a line above the first row: two rows start at 1 and 82 and end at
        // 162, which leaves the last of the 163 pixels as the bottom line.
        tiles_[i]->setGeometry((i % 3) * (tileWidth + 1), 1 + (i / 3) * (kTileHeight + 1), tileWidth,
                               kTileHeight);
    }
}
