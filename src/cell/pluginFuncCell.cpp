#include "cell/pluginFuncCell.h"

#include "UI_Extensions/UIImageViewLoading.h"
#include "cell/pluginDelegate.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"

#include <QLabel>
#include <QMouseEvent>

pnFuncCollectCell::pnFuncCollectCell(QWidget* parent) : QWidget(parent) {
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

void pnFuncCollectCell::mouseReleaseEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint())) {
        emit tapped();
    }
}

pluginFuncCell::pluginFuncCell(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("pluginFuncCell { background: #EEEEEE; }"));
}

int pluginFuncCell::heightFor(int count) {
    return (count + 1 + 2) / 3 * kTileHeight;
}

void pluginFuncCell::configData(const std::vector<PluginDB>& plugins) {
    dataArry = plugins;
    const int m = int(plugins.size());
    qDeleteAll(tiles_);
    tiles_.clear();
    for (int i = 0; i <= m; ++i) {
        auto* tile = new pnFuncCollectCell(this);
        if (i < m) {
            tile->labelName->setText(plugins[i].name.value_or(QString()));
            UIImageViewLoading::setImageWithString(tile->imgIcon, plugins[i].icon.value_or(QString()),
                                                   QStringLiteral("plugin_mvk"));
        } else {
            tile->labelName->setText(QStringLiteral("添加插件"));
            UIImageViewLoading::setImageWithString(tile->imgIcon, QString(), QStringLiteral("plugin_add"));
        }
        connect(tile, &pnFuncCollectCell::tapped, this, [this, i] {
            if (!delegate) {
                return;
            }
            delegate->pluginClick(i < int(dataArry.size()) ? std::optional<PluginDB>(dataArry[i])
                                                           : std::nullopt);
        });
        tile->show();
        tiles_.append(tile);
    }
    setFixedHeight(heightFor(m));
    layoutTiles();
}

void pluginFuncCell::resizeEvent(QResizeEvent*) {
    layoutTiles();
}

void pluginFuncCell::layoutTiles() {
    const int tileWidth = (width() - 2) / 3;
    for (int i = 0; i < int(tiles_.size()); ++i) {
        pnFuncCollectCell* tile = tiles_[i];
        tile->setGeometry((i % 3) * (tileWidth + 1), (i / 3) * kTileHeight, tileWidth, kTileHeight - 1);
        tile->imgIcon->setGeometry((tileWidth - 44) / 2, 16, 44, 44);
        tile->labelName->setGeometry(0, 66, tileWidth, 24);
    }
}
