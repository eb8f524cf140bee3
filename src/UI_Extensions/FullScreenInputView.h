#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The app's one modal dialog: a dimmed cover over the whole window with a
// small centred panel, in one of four layouts (text entry, two kinds of
// two-button message, one-button message). Callers read the typed text from
// inputText inside their sure closure. Showing a dialog while another is
// open answers the earlier caller: its cancel closure runs (queued).
class FullScreenInputView : public QWidget {
    Q_OBJECT
public:
    using Block = std::function<void()>;
    // Receives the entered text and a flag that is true on entry; clearing it keeps the dialog open.
    using JudgeBlock = std::function<void(const QString& text, bool* accept)>;

    static constexpr int kPanelWidth = 270;
    static constexpr int kBackgroundTag = 1001;

    static FullScreenInputView* sharedFullScreenInputView();

    // The text entry: its field has the keys as it shows, the text cursor after the default content.
    void showInputWithTitle(const QString& title, const QString& sure, const QString& inputDefaultContent,
                            Block sureBlock, JudgeBlock jBlock, Block cancelBlock);
    void showInputWithTitleCancel(const QString& message, const QString& sure, Block sureBlock,
                                  JudgeBlock jBlock, const QString& cancel, Block cancelBlock);
    void showText(const QString& message, const QString& sure, Block sureBlock);
    void showText(const QString& message, const QString& sure, const QString& cancel, Block block);
    // Toasts instead of a dialog; the closure and the title are not used.
    void showAlertText(const QString& text, Block sureBlock);
    void showText(const QString& text, const QString& sure);

    // Button actions.
    void btnSure();
    void btnCancell();

    bool isShown() const { return shown_; }
    // What one showing of the dialog is known by, from its show until it closes or another takes its place.
    struct Showing {
        quint64 serial = 0;
        bool operator==(const Showing&) const = default;
    };
    // The showing on screen now; an empty one when none shows.
    Showing showing() const;
    // Closes the dialog when it is still that showing, running none of its closures: what it asked no longer
    // holds. Another dialog in the same words stays.
    void withdraw(Showing showing);

signals:
    // The dialog has closed: answered or withdrawn, not taken over by another.
    void closed();

public:
    // Outlets.
    QLabel* title;
    QPlainTextEdit* inputText;
    QPushButton* btnCancel;
    QPushButton* btnSend;
    QWidget* viewBackinput;
    QLabel* labeText;
    QWidget* viewLine;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    FullScreenInputView();
    void initView();
    // Answers a dialog still open, then stores the new closures.
    void takeClosures(Block sureBlock, JudgeBlock jBlock, Block cancelBlock);
    // Shows the panel and takes the keyboard; Escape answers as the cancel button does when
    // escapeCancels (a cancel that only closes, never one that does more, such as leaving the app).
    void present(int panelHeight, bool escapeCancels);
    void close();

    QWidget* background_;
    Block block_;
    JudgeBlock jBlock_;
    Block cBlock_;
    bool shown_ = false;
    bool escapeCancels_ = false;
    quint64 generation_ = 0;
};
