#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class MessageDB;

// The media around a chat: the new-message alert, picture and voice
// downloads, voice playback, and picture uploads with the feedback that
// carries them.
class ChatMedia {
public:
    static void playReceiveMsgBeen();
    static void DownLoadMessagePic(const MessageDB& row);
    static void DownLoadMessageVoc(const MessageDB& row);
    static void DownLoadMessageVocSyc(const MessageDB& row, std::function<void(bool written)> done);
    static void playVoice(const QString& path, const QString& msgTmpId);
    static void stopVoice();
    static void updatePic(const QImage& picture, std::function<void(std::optional<QString> address)> done);
    static void sendFeedBack(const QString& text, const QString& phone, const QList<QImage>& pics,
                             std::function<void(bool accepted)> done);
};
