/*
 * Draws a busy or message box in the centre of a parent view and keeps itself covering that view.
 * An event filter on the parent and its children tells it of resizes, new children and changes in
 * stacking. Each text or mode change runs layoutLabels(), which takes its box from boxRect(), as
 * paintEvent() does, so the labels and the drawn box agree. hide() ends its life: it drops the
 * filters, leaves the parent and schedules deletion, so a caller must not use the pointer
 * afterwards.
 */
#include "platform/ui/ProgressHUD.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

namespace {
constexpr int kMargin = 20;
constexpr int kSpinner = 37;
constexpr int kMaxTextWidth = 240;
} // namespace

ProgressHUD* ProgressHUD::showHUDAddedTo(QWidget* view, bool animated) {
    auto* hud = new ProgressHUD(view);
    hud->show(animated);
    return hud;
}

ProgressHUD::ProgressHUD(QWidget* view) : QWidget(view) {
    // Toasts also carry servers' own words (a refused transfer says why): shown as written.
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(Theme::font(16, true));
    label_->setAlignment(Qt::AlignCenter);
    label_->setStyleSheet(QStringLiteral("color:white;"));
    detailsLabel_ = new QLabel(this);
    detailsLabel_->setTextFormat(Qt::PlainText);
    detailsLabel_->setFont(Theme::font(14));
    detailsLabel_->setAlignment(Qt::AlignCenter);
    detailsLabel_->setWordWrap(true);
    detailsLabel_->setStyleSheet(QStringLiteral("color:white;"));
    spinner_ = new ActivityIndicatorView(ActivityIndicatorView::Style::White, this);
    spinner_->resize(kSpinner, kSpinner);
    if (view) {
        setGeometry(view->rect());
        // The view reports resizes and added children; the siblings report being raised. Children
        // added later get the filter in eventFilter().
        view->installEventFilter(this);
        for (QWidget* sibling : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (sibling != this) {
                sibling->installEventFilter(this);
            }
        }
    }
    QWidget::hide();
}

void ProgressHUD::setMode(Mode mode) {
    mode_ = mode;
    // Set for both modes, so going back to the spinner blocks taps again.
    setAttribute(Qt::WA_TransparentForMouseEvents, mode == Mode::Text);
    if (mode == Mode::Text) {
        spinner_->stopAnimating();
    }
    layoutLabels();
    update();
}

// Only watches: the events still go on to their receivers. A raise of another indicator gets no
// raise in reply, since two answering each other would never end.
bool ProgressHUD::eventFilter(QObject* watched, QEvent* event) {
    QWidget* view = parentWidget();
    if (!view || hidden_) {
        return QWidget::eventFilter(watched, event);
    }
    if (watched == view) {
        if (event->type() == QEvent::Resize) {
            setGeometry(view->rect());
        } else if (event->type() == QEvent::ChildAdded) {
            // A view the parent adds while this shows (a page made once its screen shows) stays under it.
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child != this && child->isWidgetType() && !qobject_cast<ProgressHUD*>(child)) {
                // Without its own filter, a later raise of this child would go unnoticed.
                child->installEventFilter(this);
                raise();
            }
        }
    } else if (event->type() == QEvent::ZOrderChange && !qobject_cast<ProgressHUD*>(watched)) {
        // A view of the parent raised over it (a screen lays its bar out again) goes back under it; another
        // indicator is left where it is.
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

QString ProgressHUD::labelText() const {
    return label_->text();
}

void ProgressHUD::setLabelText(const QString& text) {
    label_->setText(text);
    layoutLabels();
}

QString ProgressHUD::detailsLabelText() const {
    return detailsLabel_->text();
}

void ProgressHUD::setDetailsLabelText(const QString& text) {
    detailsLabel_->setText(text);
    layoutLabels();
}

void ProgressHUD::show(bool) {
    hidden_ = false;
    if (parentWidget()) {
        setGeometry(parentWidget()->rect());
    }
    raise();
    QWidget::show();
    if (mode_ == Mode::Indeterminate) {
        spinner_->startAnimating();
    }
}

void ProgressHUD::hide(bool) {
    if (hidden_) {
        return;
    }
    // Set before the rest, so a repeated call returns at once and eventFilter() ignores what the
    // steps below set off.
    hidden_ = true;
    spinner_->stopAnimating();
    hideTimer_.stop();
    QWidget::hide();
    if (QWidget* view = parentWidget()) {
        view->removeEventFilter(this);
        for (QWidget* sibling : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            sibling->removeEventFilter(this);
        }
    }
    // Takes the box out of the parent's children at once, while the object itself lives until the
    // event loop deletes it.
    setParent(nullptr);
    deleteLater();
}

// Hiding sooner by the other overload stops this timer.
void ProgressHUD::hide(bool animated, qint64 afterDelayMs) {
    hideTimer_.start(afterDelayMs, false, [this, animated] { hide(animated); });
}

QRect ProgressHUD::boxRect() const {
    int w = 0;
    int h = 0;
    if (mode_ == Mode::Indeterminate) {
        w = kSpinner;
        h = kSpinner;
    }
    for (QLabel* l : {label_, detailsLabel_}) {
        if (!l->text().isEmpty()) {
            const int lw = qMin(kMaxTextWidth, l->fontMetrics().horizontalAdvance(l->text()));
            const int lh = l->wordWrap() ? l->heightForWidth(lw) : l->fontMetrics().height();
            w = qMax(w, lw);
            // The gap of 6 is added only below something. A spinner with a label 100 wide and 20
            // high gives 37 + 6 + 20 = 63, and with the margins a box of 140 by 103.
            h += (h > 0 ? 6 : 0) + lh;
        }
    }
    w += 2 * kMargin;
    h += 2 * kMargin;
    // The box is never taller than wide: the bare spinner gives 77 by 77.
    w = qMax(w, h);
    QRect r(0, 0, w, h);
    r.moveCenter(rect().center());
    return r;
}

void ProgressHUD::layoutLabels() {
    const QRect box = boxRect();
    spinner_->move(box.center().x() - kSpinner / 2, box.top() + kMargin);
    // The order and gaps must match those in boxRect(), or the texts would run out of the drawn
    // box.
    int y = box.top() + kMargin + (mode_ == Mode::Indeterminate ? kSpinner + 6 : 0);
    for (QLabel* l : {label_, detailsLabel_}) {
        if (l->text().isEmpty()) {
            l->hide();
            continue;
        }
        const int lw = box.width() - 2 * kMargin;
        const int lh = l->wordWrap() ? l->heightForWidth(lw) : l->fontMetrics().height();
        l->setGeometry(box.left() + kMargin, y, lw, lh);
        l->show();
        y += lh + 6;
    }
    update();
}

void ProgressHUD::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLabels();
}

void ProgressHUD::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect box = boxRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 200));
    p.drawRoundedRect(box, 10, 10);
}
