#pragma once

class QString;

// The in-app web page ("WebController"), as the screens that open it see it.
class WebScreen {
public:
    virtual ~WebScreen() = default;

    // The address to load once the page shows.
    virtual void setUrl(const QString& url) = 0;
};
