#pragma once

class QString;

// The host of the quick-reply panel: the input bar, or the quick-reply edit screen.
class shortReplyDelegate {
public:
    virtual ~shortReplyDelegate() = default;

    // The agent tapped a phrase: its text, faces as their codes.
    virtual void selectShortReply(const QString& text) { (void)text; }
    // The panel has just reloaded its list (the group name, or empty).
    virtual void reloadReply(const QString& groupName) { (void)groupName; }
};
