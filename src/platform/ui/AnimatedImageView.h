#pragma once

#include "platform/dispatch/Timer.h"
#include "platform/ui/ImageView.h"

#include <QList>

// An image view that plays an animated picture (a big face's GIF): the
// frames are decoded once, and each is shown for its own delay on the clock.
class AnimatedImageView : public ImageView {
    Q_OBJECT
public:
    explicit AnimatedImageView(QWidget* parent = nullptr);

    // Replaces the frames; false when the data holds no picture. Shows the first frame.
    bool setAnimatedData(const QByteArray& data);
    bool setAnimatedFile(const QString& path);
    int frameCount() const { return static_cast<int>(frames_.size()); }
    int currentFrame() const { return current_; }

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_.isActive(); }

private:
    struct Frame {
        QImage image;
        int delayMs;
    };
    void showNext();

    QList<Frame> frames_;
    int current_ = 0;
    Timer timer_;
};
