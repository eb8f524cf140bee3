/*
 * Hands out the installed camera or else one system camera, and drives the latter through a Qt
 * capture session. Frames flow from the video sink to the callback given to start(), photos and
 * failures to the one given to capture(). start() must come first, because it builds the parts
 * that capture() needs.
 */
#include "platform/media/Camera.h"

#include "platform/log/Log.h"

#include <QCamera>
#include <QCoreApplication>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

Camera* installed = nullptr;

} // namespace

Camera& Camera::shared() {
    if (installed) {
        return *installed;
    }
    // Built on the first call that finds nothing installed, and kept from then on.
    static SystemCamera system;
    return system;
}

void Camera::install(Camera* camera) {
    installed = camera;
}

// Made on first start: a machine without a camera never builds a session.
struct SystemCamera::Parts {
    // The session is declared after the camera, capture and sink it refers to, so it is destroyed
    // before them.
    QCamera camera{QMediaDevices::defaultVideoInput()};
    QImageCapture capture;
    QVideoSink sink;
    QMediaCaptureSession session;
    std::function<void(const QImage&)> frame;
    std::function<void(const QImage&)> done;

    Parts() {
        session.setCamera(&camera);
        session.setImageCapture(&capture);
        session.setVideoSink(&sink);
        QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [this](const QVideoFrame& video) {
            // Empty after stop(), so a frame that arrives late is dropped.
            if (frame) {
                frame(video.toImage());
            }
        });
        QObject::connect(&capture, &QImageCapture::imageCaptured, &capture, [this](int, const QImage& photo) {
            // Emptied before the call, so a callback runs at most once and may itself ask for
            // another photo without losing the new callback.
            if (auto callback = std::exchange(done, {})) {
                callback(photo);
            }
        });
        QObject::connect(&capture, &QImageCapture::errorOccurred, &capture,
                         [this](int, QImageCapture::Error, const QString& why) {
                             Log::info(QStringLiteral("error: photo not taken: %1").arg(why));
                             if (auto callback = std::exchange(done, {})) {
                                 callback(QImage());
                             }
                         });
    }
};

SystemCamera::SystemCamera() = default;
SystemCamera::~SystemCamera() = default;

bool SystemCamera::isAvailable() const {
    return !QMediaDevices::videoInputs().isEmpty();
}

void SystemCamera::start(std::function<void(const QImage& frame)> frame) {
    if (!isAvailable()) {
        return;
    }
    if (!parts_) {
        parts_ = std::make_unique<Parts>();
    }
    parts_->frame = std::move(frame);
    parts_->camera.start();
}

void SystemCamera::stop() {
    if (parts_) {
        parts_->frame = {};
        parts_->camera.stop();
    }
}

void SystemCamera::capture(std::function<void(const QImage& photo)> done) {
    if (!parts_ || !parts_->capture.isReadyForCapture()) {
        Log::info(QStringLiteral("error: the camera is not ready"));
        // Queued, so that this failure too reaches `done` only after capture() has returned.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = std::move(done)] { done(QImage()); }, Qt::QueuedConnection);
        return;
    }
    // Stored before the capture starts, so a result signalled during that call finds it.
    parts_->done = std::move(done);
    parts_->capture.capture();
}
