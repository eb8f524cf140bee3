#pragma once

#include "platform/ui/ViewController.h"
#include "viewController/intro/PagingCollectionView.h"

#include <QPointer>

// The intro pages of the first start: three full-screen pictures to swipe
// through; a tap on the last closes them for good. The sign-in screen embeds
// it like an overlay. Registered in the storyboard "Vuduv" as "VuduvVC".
class VuduvVC : public ViewController, public PagingCollectionView::DataSource {
    Q_OBJECT
public:
    static constexpr int kPageCount = 3;

    VuduvVC();

    static void registerScreen();

    PagingCollectionView* collectView() const { return collectView_; }

    int numberOfItemsInSection(int section) const override;
    QSize sizeForItemAtIndexPath(int item) const override;
    QWidget* cellForItemAtIndexPath(int item, QWidget* parent) override;
    void didSelectItemAtIndexPath(int item) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<PagingCollectionView> collectView_;
};
