#pragma once

#include "DBModel/PluginDB.h"
#include "platform/ui/TableViewCell.h"

#include <QList>
#include <QWidget>

#include <vector>

class QLabel;
class pluginDelegate;

// One figure of a data plugin: its value (fetched from the plugin's own
// address while signed in; "--" until then) over its name. A filler tile
// has neither.
class pnStaticsCollectCell : public QWidget {
    Q_OBJECT
public:
    explicit pnStaticsCollectCell(QWidget* parent = nullptr);

    // Fills the tile and asks once for its value; a reply that comes back
    // after the tile was given another plugin is dropped.
    void configData(const PluginDB& plugin);
    void configEmpty();

    QLabel* labelName;
    QLabel* labelData;
    std::optional<PluginDB> plugin;

signals:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    quint64 fill_ = 0; // which fill a reply belongs to
};

// The statistics section's row of the work centre: three figures a row, the
// last row filled up with empty tiles. The tiles are kept from one fill to the next.
class pluginStaticsCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr int kTileHeight = 80;
    static constexpr const char* kReuseIdentifier = "pluginStaticsCell";

    explicit pluginStaticsCell(QWidget* parent = nullptr);

    void configData(const std::vector<PluginDB>& plugins);
    // rows x 81 + 1, no height without plugins.
    static int heightFor(int count);
    QList<pnStaticsCollectCell*> tiles() const { return tiles_; }

    pluginDelegate* delegate = nullptr;
    std::vector<PluginDB> dataArry;

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutTiles();

    QList<pnStaticsCollectCell*> tiles_;
};
