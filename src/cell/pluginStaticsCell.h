#pragma once

#include "DBModel/PluginDB.h"
#include "platform/ui/TableViewCell.h"

#include <QList>
#include <QWidget>

#include <vector>

class QLabel;
class pluginDelegate;

// One figure of a data plugin: the value it is handed over its name. A
// filler tile has neither.
class pnStaticsCollectCell : public QWidget {
    Q_OBJECT
public:
    explicit pnStaticsCollectCell(QWidget* parent = nullptr);

    void configData(const PluginDB& plugin, const QString& figure);
    void configEmpty();

    QLabel* labelName;
    QLabel* labelData;
    std::optional<PluginDB> plugin;

signals:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The statistics section's row of the work centre: three figures a row, the
// last row filled up with empty tiles. The tiles are kept from one fill to the next.
class pluginStaticsCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr int kTileHeight = 80;
    static constexpr const char* kReuseIdentifier = "pluginStaticsCell";

    explicit pluginStaticsCell(QWidget* parent = nullptr);

    // The plugins with the figure each shows.
    void configData(const std::vector<PluginDB>& plugins, const std::vector<QString>& figures);
    // The figure of plugins[index] arrived.
    void showFigure(int index, const QString& figure);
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
