#include "Log/InspectorOverlay.h"

#include <QEvent>
#include <QPainter>

InspectorOverlay::InspectorOverlay(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("qw_inspector"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
    window->installEventFilter(this);
    raise();
    show();
}

InspectorOverlay* InspectorOverlay::of(QWidget* window) {
    return window->findChild<InspectorOverlay*>(QStringLiteral("qw_inspector"), Qt::FindDirectChildrenOnly);
}

void InspectorOverlay::toggle(QWidget* window) {
    if (InspectorOverlay* overlay = of(window)) {
        delete overlay;
    } else {
        new InspectorOverlay(window);
    }
}

bool InspectorOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void InspectorOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont font = painter.font();
    font.setPixelSize(8);
    painter.setFont(font);
    painter.setPen(QColor(255, 0, 128));
    for (QWidget* widget : parentWidget()->findChildren<QWidget*>()) {
        if (widget == this || !widget->isVisibleTo(parentWidget())) {
            continue;
        }
        const QRect box(widget->mapTo(parentWidget(), QPoint(0, 0)), widget->size());
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.drawText(box.topLeft() + QPoint(2, 9),
                         QString::fromLatin1(widget->metaObject()->className()));
    }
}
