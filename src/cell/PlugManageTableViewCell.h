#pragma once

#include <QList>
#include <QWidget>

class RBGridView;
struct PlugManageModel;

class PlugCellAddDelegate {
public:
    virtual ~PlugCellAddDelegate() = default;
    virtual void addPlugin(int index) = 0;
};

class PlugCellDelDelegate {
public:
    virtual ~PlugCellDelDelegate() = default;
    virtual void delPlugin(int index) = 0;
};

// One section of the plugin manager: a grid of four square items a row over
// the list it is given. The list belongs to the manager; dragging in the grid
// exchanges its items in place.
class PlugManageTableViewCell : public QWidget {
    Q_OBJECT
public:
    explicit PlugManageTableViewCell(QWidget* parent = nullptr);

    // Index 0 is the shown section, the only one that takes part in edit mode.
    void fillWithObject(QList<PlugManageModel>* list, int index);
    int getRbGridViewHeight(int count) const;

    RBGridView* rbGridView;
    int currentSelectIndex = -1;
    PlugCellAddDelegate* delegateAdd = nullptr;
    PlugCellDelDelegate* delegateDel = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<PlugManageModel>* list_ = nullptr;
};
