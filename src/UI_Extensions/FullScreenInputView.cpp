/*
 * Runs a single dialog whose widgets are rearranged for each layout. A show call that opens it
 * stores the caller's closures, sets texts and geometry, and ends in present, which raises a
 * generation counter and puts the cover in the main window. The buttons lead to btnSure and
 * btnCancell: both empty the stored closures before running the chosen one, then close, unless the
 * counter tells them that the closure opened another dialog. Escape takes the cancel path where
 * the layout allows it. The state is shared and has no lock, so calls belong on the GUI thread.
 */
#include "UI_Extensions/FullScreenInputView.h"

#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/UIViewExpand.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/ui/Theme.h"
#include "platform/ui/ViewLayer.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>

namespace {
// Two buttons fill the 270 wide panel: the left spans 8 to 133, the right 137 to 262, which leaves
// 8 at each edge and a gap of 4.
constexpr int kButtonWidth = 125;
constexpr int kButtonHeight = 40;
} // namespace

FullScreenInputView* FullScreenInputView::sharedFullScreenInputView() {
    // Made again only if the window it sat in took it down with it.
    static QPointer<FullScreenInputView> shared;
    if (!shared) {
        shared = new FullScreenInputView;
        shared->initView();
    }
    return shared;
}

FullScreenInputView::FullScreenInputView() {
    // Created before the panel, because later siblings stack on top: the cover has to lie under
    // it.
    background_ = new QWidget(this);
    ViewTag::set(background_, kBackgroundTag);
    background_->setAutoFillBackground(true);
    QPalette dim = background_->palette();
    // An alpha of 110 out of 255 lets the screen below show through at a little over half
    // strength.
    dim.setColor(QPalette::Window, QColor(0, 0, 0, 110));
    background_->setPalette(dim);

    viewBackinput = new QWidget(this);
    viewBackinput->setAutoFillBackground(true);
    QPalette pal = viewBackinput->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewBackinput->setPalette(pal);

    title = new QLabel(viewBackinput);
    title->setFont(Theme::font(17, true));
    title->setAlignment(Qt::AlignCenter);
    inputText = new QPlainTextEdit(viewBackinput);
    inputText->setFont(Theme::font(15));
    labeText = new QLabel(viewBackinput);
    labeText->setFont(Theme::font(15));
    labeText->setWordWrap(true);
    viewLine = new QWidget(viewBackinput);
    viewLine->setAutoFillBackground(true);
    QPalette linePal = viewLine->palette();
    linePal.setColor(QPalette::Window, Theme::kSeparator);
    viewLine->setPalette(linePal);
    btnCancel = new QPushButton(viewBackinput);
    btnSend = new QPushButton(viewBackinput);
    for (QPushButton* b : {btnCancel, btnSend}) {
        b->setFont(Theme::font(16));
        b->setCursor(Qt::PointingHandCursor);
    }
    btnCancel->setStyleSheet(QStringLiteral("QPushButton{color:#666666;background:white;border:none;}"
                                            "QPushButton:pressed{background:#EEEEEE;}"));
    btnSend->setStyleSheet(QStringLiteral("QPushButton{color:white;background:#4A6CB9;border:none;}"
                                          "QPushButton:pressed{background:#3A5699;}"));
    connect(btnSend, &QPushButton::clicked, this, &FullScreenInputView::btnSure);
    connect(btnCancel, &QPushButton::clicked, this, &FullScreenInputView::btnCancell);
    hide();
}

void FullScreenInputView::initView() {
    resize(Window::kWidth, Window::kHeight);
    background_->setGeometry(rect());
    labeText->setAlignment(Qt::AlignCenter);
    // The text field handles keys itself, so Escape and Return have to be caught before they reach
    // it.
    inputText->installEventFilter(this);
    for (QWidget* v : {static_cast<QWidget*>(inputText), static_cast<QWidget*>(btnCancel),
                       static_cast<QWidget*>(btnSend)}) {
        UIViewExpand::showLayer(v);
    }
    UIViewExpand::showCornerRadius(viewBackinput, 4);
    viewLine->setGeometry((kPanelWidth - 250) / 2, 90, 250, 1);
}

void FullScreenInputView::takeClosures(Block sureBlock, JudgeBlock jBlock, Block cancelBlock) {
    // Without shown_ and a stored cancel closure there is nobody to tell. The queued closure does
    // not run in the middle of setting up the new dialog.
    if (shown_ && cBlock_) {
        // The earlier caller still waits for an answer: it is cancelled.
        dispatch::runOnMain(std::move(cBlock_));
    }
    block_ = std::move(sureBlock);
    jBlock_ = std::move(jBlock);
    cBlock_ = std::move(cancelBlock);
}

void FullScreenInputView::showInputWithTitle(const QString& titleText, const QString& sure,
                                             const QString& inputDefaultContent, Block sureBlock,
                                             JudgeBlock jBlock, Block cancelBlock) {
    takeClosures(std::move(sureBlock), std::move(jBlock), std::move(cancelBlock));
    title->setText(titleText);
    title->setGeometry(10, 10, kPanelWidth - 20, 30);
    // An earlier message layout may have hidden the title, and the widgets keep their visibility
    // between showings, so it is shown again explicitly.
    title->show();
    inputText->setPlainText(inputDefaultContent);
    inputText->setGeometry(8, 45, kPanelWidth - 16, 72);
    inputText->show();
    labeText->hide();
    viewLine->hide();
    btnCancel->setText(QStringLiteral("取消"));
    btnCancel->setGeometry(8, 127, kButtonWidth, kButtonHeight);
    btnCancel->show();
    btnSend->setText(sure);
    btnSend->setGeometry(137, 127, kButtonWidth, kButtonHeight);
    // Has to come before the field takes the focus, since present clears the current focus and
    // gives it to the dialog itself. The height of 175 leaves 8 below the buttons, which end at
    // 127 + 40 = 167.
    present(175, true);
    // The field takes the keys at once, after the text it holds: the agent types without clicking into it
    // first.
    inputText->moveCursor(QTextCursor::End);
    inputText->setFocus(Qt::PopupFocusReason);
}

void FullScreenInputView::showInputWithTitleCancel(const QString& message, const QString& sure,
                                                   Block sureBlock, JudgeBlock jBlock, const QString& cancel,
                                                   Block cancelBlock) {
    takeClosures(std::move(sureBlock), std::move(jBlock), std::move(cancelBlock));
    title->hide();
    inputText->hide();
    labeText->setText(message);
    labeText->setGeometry(15, 20, kPanelWidth - 40, 95);
    labeText->show();
    btnCancel->setText(cancel);
    btnCancel->setGeometry(8, 102, kButtonWidth, kButtonHeight);
    btnCancel->show();
    btnSend->setText(sure);
    btnSend->setGeometry(137, 102, kButtonWidth, kButtonHeight);
    present(150, false);
}

// Stores neither a judge nor a cancel closure: the sure button is accepted at once, and a dialog
// that takes over from this one has no closure to queue. Escape is off, so the button is the
// user's way out.
void FullScreenInputView::showText(const QString& message, const QString& sure, Block sureBlock) {
    takeClosures(std::move(sureBlock), {}, {});
    title->hide();
    inputText->hide();
    btnCancel->hide();
    labeText->setText(message);
    labeText->setGeometry(0, 15, kPanelWidth, 80);
    labeText->show();
    btnSend->setText(sure);
    btnSend->setGeometry((kPanelWidth - kButtonWidth) / 2, 102, kButtonWidth, kButtonHeight);
    viewLine->show();
    present(150, false);
}

void FullScreenInputView::showText(const QString& message, const QString& sure, const QString& cancel,
                                   Block block) {
    takeClosures(std::move(block), {}, {});
    title->hide();
    inputText->hide();
    labeText->setText(message);
    labeText->setGeometry(0, 30, kPanelWidth, 45);
    labeText->show();
    btnCancel->setText(cancel);
    btnCancel->setGeometry(8, 102, kButtonWidth, kButtonHeight);
    btnCancel->show();
    btnSend->setText(sure);
    btnSend->setGeometry(137, 102, kButtonWidth, kButtonHeight);
    viewLine->show();
    present(150, true);
}

void FullScreenInputView::showAlertText(const QString& text, Block) {
    CDQWProgressHUD::showAutoDissmissHUDByText(text);
}

// The arguments alone choose between toast and dialog: two strings end up here, while a closure as
// the third argument opens the one-button dialog.
void FullScreenInputView::showText(const QString& text, const QString&) {
    CDQWProgressHUD::showAutoDissmissHUDByText(text);
}

void FullScreenInputView::present(int panelHeight, bool escapeCancels) {
    // No keyboard stays open under the dialog.
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    // Gives every showing its own number, even when it replaces an open dialog. The button
    // handlers and withdraw compare it to tell whether the dialog they started from is still the
    // current one.
    ++generation_;
    escapeCancels_ = escapeCancels;
    viewBackinput->resize(kPanelWidth, panelHeight);
    if (Window* window = Window::mainWindow()) {
        window->addFullSizeChild(this);
    } else {
        show();
        raise();
    }
    // The dialog has the keys, so that none reaches the screen under it.
    setFocus(Qt::PopupFocusReason);
    shown_ = true;
}

void FullScreenInputView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    background_->setGeometry(rect());
    // Centres the panel by its current size: in a cover 400 wide, a panel of 270 starts at x = 65.
    viewBackinput->move((width() - viewBackinput->width()) / 2, (height() - viewBackinput->height()) / 2);
}

void FullScreenInputView::btnSure() {
    Log::info(QStringLiteral("用户确认"));
    // Without a sure closure the judge is not asked and the dialog just closes. A refusal by the
    // judge returns with all closures still stored, so the user can correct the text and press
    // again.
    if (block_) {
        if (jBlock_) {
            bool accept = true;
            jBlock_(inputText->toPlainText(), &accept);
            if (!accept) {
                return;
            }
        }
        // The caller is answered: none of its closures may run again, and a
        // dialog the closure opens must not be closed here.
        Block sure = std::move(block_);
        block_ = {};
        jBlock_ = {};
        cBlock_ = {};
        // If this is 4 and the closure opens another dialog, present makes it 5 and the close
        // below is skipped.
        const quint64 generation = generation_;
        sure();
        if (generation != generation_) {
            return;
        }
    }
    close();
}

void FullScreenInputView::btnCancell() {
    Log::info(QStringLiteral("用户取消"));
    // Taken out before it runs: a dialog opened from inside the closure then finds no cancel
    // closure in takeClosures and cannot queue this one a second time.
    Block cancel = std::move(cBlock_);
    block_ = {};
    jBlock_ = {};
    cBlock_ = {};
    const quint64 generation = generation_;
    if (cancel) {
        cancel();
    }
    if (generation == generation_) {
        close();
    }
}

FullScreenInputView::Showing FullScreenInputView::showing() const {
    // An empty Showing has serial 0. The counter starts at 0 and present raises it before setting
    // shown_, so the first real showing is 1 and an empty one does not match it.
    return shown_ ? Showing{generation_} : Showing{};
}

void FullScreenInputView::withdraw(Showing which) {
    // A holder of serial 3 does nothing here once another dialog has taken over as 4, or after its
    // own has closed.
    if (shown_ && which.serial == generation_) {
        Log::info(QStringLiteral("dialog withdrawn: %1").arg(labeText->text()));
        close();
    }
}

void FullScreenInputView::close() {
    block_ = {};
    jBlock_ = {};
    cBlock_ = {};
    // Given up before hiding: a hidden widget with the focus would hand it on to the screen under it.
    if (QWidget* focused = QApplication::focusWidget();
        focused && (focused == this || isAncestorOf(focused))) {
        focused->clearFocus();
    }
    shown_ = false;
    hide();
    // Detached from the window, the shared instance is not destroyed along with it while closed.
    setParent(nullptr);
    // Comes last, when the closures, focus and shown_ are already reset, so a slot may open the
    // next dialog.
    emit closed();
}

void FullScreenInputView::keyPressEvent(QKeyEvent* event) {
    // Serves the layouts without a text field, where the dialog itself holds the focus; other keys
    // get the default handling.
    if (event->key() == Qt::Key_Escape && shown_ && escapeCancels_) {
        btnCancell();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool FullScreenInputView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == inputText && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && escapeCancels_) {
            // Escape leaves the dialog as its cancel button does, from the field too.
            btnCancell();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The Done key: the line break stays in the text and the typing ends.
            inputText->insertPlainText(QStringLiteral("\n"));
            inputText->clearFocus();
            // Consumes the key; passed on, it would make the field insert a second line break.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
