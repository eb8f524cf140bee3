#pragma once

// Receives the taps of the more panel's items (the input bar).
class inputMoreDelegate {
public:
    virtual ~inputMoreDelegate() = default;

    virtual void tapPic() = 0;
    virtual void tapCamera() = 0;
    virtual void tapComment() = 0;
    virtual void tapVisit() = 0;
    virtual void tapOrder() = 0;
    virtual void tapGoods() = 0;
    virtual void tapTranslate() = 0;
};
