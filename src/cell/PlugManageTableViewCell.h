#pragma once

#include "DBModel/PlugManageModel.h"

#include <QList>
#include <QWidget>

class RBGridView;

class PlugCellAddDelegate {
public:
    virtual ~PlugCellAddDelegate() = default;
    virtual void addPlugin(int index) = 0;
};

// The shown section's: a badge hides a plugin, a drag exchanges two.
class PlugCellDelDelegate {
public:
    virtual ~PlugCellDelDelegate() = default;
    virtual void delPlugin(int index) = 0;
    virtual void exchangePlugin(int from, int to) = 0;
};

// One section of the plugin manager: a grid of four square items a row over
// the list it is given. Dragging in the grid exchanges two items here at once
// and tells the delete delegate.
class PlugManageTableViewCell : public QWidget {
    Q_OBJECT
public:
    explicit PlugManageTableViewCell(QWidget* parent = nullptr);

    // Index 0 is the shown section, the only one that takes part in edit mode.
    void fillWithObject(const QList<PlugManageModel>& list, int index);
    int getRbGridViewHeight(int count) const;

    RBGridView* rbGridView;
    int currentSelectIndex = -1;
    PlugCellAddDelegate* delegateAdd = nullptr;
    PlugCellDelDelegate* delegateDel = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<PlugManageModel> list_;
};
