#pragma once

class QString;

// Receives what the agent does on the face keyboard (the input bar).
class CDQWFaceViewDelegate {
public:
    virtual ~CDQWFaceViewDelegate() = default;

    // A normal face: its code, to insert into the text.
    virtual void selectedFaceWithSendCode(const QString& code) = 0;
    // A big face: its code, to send at once as a message of its own.
    virtual void selectedGifFaceWithSendCode(const QString& code) = 0;
    virtual void deleteFaceCode() = 0;
    virtual void sendFromFace() = 0;
};
