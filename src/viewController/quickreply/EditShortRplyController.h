#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "view/ShortReplyEditor.h"
#include "view/inputShortReplyView.h"
#include "view/shortReplyDelegate.h"

#include <QPointer>

// The whole-screen quick-reply panel in edit mode, where the agent edits and
// deletes phrases and groups and reaches the add screen. Each reload of its
// panel reloads the panel that opened the screen too (the input bar's), with
// the same group open.
class EditShortRplyController : public QWBaseController, public ShortReplyEditor, public shortReplyDelegate {
    Q_OBJECT
public:
    explicit EditShortRplyController(QWidget* parent = nullptr);
    // Under ("Main", "EditShortRplyController").
    static void registerScreen();

    void setInputShortView(inputShortReplyView* view) override { inputShortView_ = view; }
    void reloadReply(const QString& groupName) override;

    // The screen's own panel.
    inputShortReplyView* panel() const { return panel_; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    QPointer<inputShortReplyView> inputShortView_;
    inputShortReplyView* panel_ = nullptr;
};
