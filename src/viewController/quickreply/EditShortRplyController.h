#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "view/inputShortReplyView.h"

// The whole-screen quick-reply panel in edit mode, where the agent edits and
// deletes phrases and groups and reaches the add screen. What it changes
// reaches the store, and every panel follows the store: the input bar's
// panel shows the change with nothing told.
class EditShortRplyController : public QWBaseController {
    Q_OBJECT
public:
    explicit EditShortRplyController(QWidget* parent = nullptr);
    // Under ("Main", "EditShortRplyController").
    static void registerScreen();

    // The screen's own panel.
    inputShortReplyView* panel() const { return panel_; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    inputShortReplyView* panel_ = nullptr;
};
