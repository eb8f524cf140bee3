#pragma once

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class MessageDB;
class ObxManager;
class Session;

// The media around a chat: the new-message alert, picture and voice
// downloads, voice playback, and picture uploads with the feedback that
// carries them. One per session: downloads write into its session's store,
// and the clip playing stops with it.
class ChatMedia {
public:
    ChatMedia(Session& session, Clock& clock, ObxManager& obx);
    ChatMedia(const ChatMedia&) = delete;
    ChatMedia& operator=(const ChatMedia&) = delete;
    // Stops the clip playing.
    ~ChatMedia();

    void playReceiveMsgBeen();
    void DownLoadMessagePic(const MessageDB& row);
    void DownLoadMessageVoc(const MessageDB& row);
    void DownLoadMessageVocSyc(const MessageDB& row, std::function<void(bool written)> done);
    void playVoice(const QString& path, const QString& msgTmpId);
    void stopVoice();
    void updatePic(const QImage& picture, std::function<void(std::optional<QString> address)> done);
    void sendFeedBack(const QString& text, const QString& phone, const QList<QImage>& pics,
                      std::function<void(bool accepted)> done);

private:
    struct VoicePlayback;

    void startDownload(const MessageDB& row, int fileKind, QSizeF size, const QString& kindName);
    void endPlayback();

    Session& session_;
    Clock& clock_;
    ObxManager& obx_;
    // An alert waiting for the main thread stands for every message that arrives before it runs: the
    // sounds keep their gap anyway, and a burst of messages need not queue a store read on the main
    // thread each.
    std::atomic<bool> alertWaiting_{false};
    // When a download's progress was last written: one value every 3 s across all downloads.
    std::atomic<qint64> lastProgressMs_;
    // The one voice clip playing. Main thread only.
    std::unique_ptr<VoicePlayback> playback_;
};
