#pragma once

#include <QWidget>

class QAbstractButton;
class inputMoreDelegate;

// The panel of the input bar's "more" button: seven items, each forwarded to
// the delegate. The items are laid out for a 320-point-wide screen; the six
// tagged 1001 to 1006 keep their relative places on the real width.
class inputMoreView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFirstTag = 1001;
    static constexpr int kLastTag = 1006;

    explicit inputMoreView(QWidget* parent = nullptr);

    void setDelegate(inputMoreDelegate* delegate) { delegate_ = delegate; }
    inputMoreDelegate* delegate() const { return delegate_; }

    // The items the bar shows or hides for a partner.
    QWidget* picView = nullptr;
    QWidget* cameraView = nullptr;
    QWidget* commentView = nullptr;
    QWidget* visitView = nullptr;
    QWidget* orderView = nullptr;
    QWidget* goodsView = nullptr;
    QWidget* translateView = nullptr;

    // The tappable button of an item.
    static QAbstractButton* buttonOf(QWidget* item);

    void tapPic();
    void tapCamera();
    void tapComment();
    void tapVisit();
    void tapTranslate();
    void tapOrder();
    void tapGoods();

    // Moves the tagged items to x × width ÷ 320, keeping y and size.
    static void adjustItems(QWidget* panel, float width);

private:
    QWidget* makeItem(const QString& image, const QString& title, int x, int y, int tag,
                      void (inputMoreView::*action)());

    inputMoreDelegate* delegate_ = nullptr;
};
