/*
 * Loading decodes the frames up front and shows the first; playing is a chain of single timer
 * shots, each showNext arming the next with the delay of the frame it has just shown. Loading also
 * stops playback, so startAnimating has to be called again afterwards.
 */
#include "platform/ui/AnimatedImageView.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace {
// Browsers treat delays under 20 ms as 100 ms; so do we.
constexpr int kDefaultDelayMs = 100;
constexpr int kMaxFrames = 500;
} // namespace

AnimatedImageView::AnimatedImageView(QWidget* parent) : ImageView(parent) {}

bool AnimatedImageView::setAnimatedData(const QByteArray& data) {
    // Stopped before the frames go, because showNext divides by their number.
    stopAnimating();
    frames_.clear();
    current_ = 0;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    while (frames_.size() < kMaxFrames) {
        QImage frame = reader.read();
        if (frame.isNull()) {
            break;
        }
        const int delay = reader.nextImageDelay();
        // A delay of 10 becomes 100, while 20 is kept.
        frames_.append({frame, delay >= 20 ? delay : kDefaultDelayMs});
        if (!reader.canRead()) {
            break;
        }
    }
    setImage(frames_.isEmpty() ? QImage() : frames_.first().image);
    return !frames_.isEmpty();
}

bool AnimatedImageView::setAnimatedFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Empty data clears the frames and the picture, so a file that cannot be opened does not
        // leave the old one showing.
        setAnimatedData({});
        return false;
    }
    return setAnimatedData(file.readAll());
}

void AnimatedImageView::startAnimating() {
    if (frames_.size() < 2 || isAnimating()) {
        return;
    }
    timer_.start(frames_[current_].delayMs, false, [this] { showNext(); });
}

void AnimatedImageView::stopAnimating() {
    timer_.stop();
}

void AnimatedImageView::showNext() {
    current_ = (current_ + 1) % static_cast<int>(frames_.size());
    setImage(frames_[current_].image);
    timer_.start(frames_[current_].delayMs, false, [this] { showNext(); });
}
