#pragma once

class inputShortReplyView;

// A quick-reply editor screen as the panel that opens it sees it: the panel
// hands itself over, to be reloaded after each change the screen makes.
class ShortReplyEditor {
public:
    virtual ~ShortReplyEditor() = default;
    // The panel to reload; it may go away before the screen does.
    virtual void setInputShortView(inputShortReplyView* view) = 0;
};
