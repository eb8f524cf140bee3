/*
 * Supplies the intro pictures to a paging view that fills the screen, and closes itself when the
 * last page is tapped. The constructor loads the resources before setting the data source, because
 * that call builds the cells and looks up their pictures at once.
 */
#include "viewController/intro/VuduvVC.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "viewController/intro/IntroImages.h"
#include "viewController/intro/vuduvCell.h"

namespace {

const QString kVuduvFlag = QStringLiteral("kVuduv_1");

} // namespace

VuduvVC::VuduvVC() : collectView_(new PagingCollectionView(this)) {
    IntroImages::ensureLoaded();
    collectView_->setDataSource(this);
}

void VuduvVC::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Vuduv"), QStringLiteral("VuduvVC"),
                               [] { return new VuduvVC(); });
}

int VuduvVC::numberOfItemsInSection(int) const {
    return kPageCount;
}

// Follows the main window, not this widget, which may not have its final size when the cells are
// built.
QSize VuduvVC::sizeForItemAtIndexPath(int) const {
    const Window* window = Window::mainWindow();
    return window ? window->size() : QSize(Window::kWidth, Window::kHeight);
}

QWidget* VuduvVC::cellForItemAtIndexPath(int item, QWidget* parent) {
    auto* cell = new vuduvCell(parent);
    // Items count from 0 and pictures from 1: item 0 shows "intro_1".
    cell->imageView()->setImage(Bundle::imageNamed(QStringLiteral("intro_%1").arg(item + 1)));
    return cell;
}

void VuduvVC::didSelectItemAtIndexPath(int item) {
    if (item != kPageCount - 1) {
        return;
    }
    hide();
    setParent(nullptr);
    // Deleted later, as this call comes from the paging view's own mouse handler.
    deleteLater();
    UserDefaults::standardUserDefaults().setBool(kVuduvFlag, true);
}

void VuduvVC::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    if (collectView_) {
        collectView_->setGeometry(rect());
    }
}
