#pragma once

#include "DBModel/PluginDB.h"
#include "platform/ui/TableViewCell.h"

#include <QList>
#include <QWidget>

#include <vector>

class ImageView;
class QLabel;
class pluginDelegate;

// One function plugin: its icon over its name; the last tile is the add item.
class pnFuncCollectCell : public QWidget {
    Q_OBJECT
public:
    explicit pnFuncCollectCell(QWidget* parent = nullptr);

    ImageView* imgIcon;
    QLabel* labelName;

signals:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The function section's row of the work centre: three tiles a row, the
// plugins and then "添加插件". The tiles are kept from one fill to the next.
class pluginFuncCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr int kTileHeight = 100;
    static constexpr const char* kReuseIdentifier = "pluginFuncCell";

    explicit pluginFuncCell(QWidget* parent = nullptr);

    void configData(const std::vector<PluginDB>& plugins);
    // rows x 100 for the plugins and the add item.
    static int heightFor(int count);
    QList<pnFuncCollectCell*> tiles() const { return tiles_; }

    pluginDelegate* delegate = nullptr;
    std::vector<PluginDB> dataArry;

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutTiles();

    QList<pnFuncCollectCell*> tiles_;
};
