#pragma once

#include <QImage>

#include <functional>
#include <memory>

// The device camera, for taking one photo at a time. A machine without a
// camera reports none and takes nothing. Tests install a camera of their own.
// Main thread.
class Camera {
public:
    virtual ~Camera() = default;

    // Whether there is a camera to take photos with.
    virtual bool isAvailable() const = 0;
    // Starts the viewfinder: frames go to `frame` until stop().
    virtual void start(std::function<void(const QImage& frame)> frame) = 0;
    virtual void stop() = 0;
    // Takes one photo; `done` gets it later on the main thread, or a null image when it failed.
    virtual void capture(std::function<void(const QImage& photo)> done) = 0;

    // The installed camera, else the system's default camera.
    static Camera& shared();
    // The caller keeps ownership; nullptr goes back to the system's camera.
    static void install(Camera* camera);
};

// The system's default camera through Qt Multimedia.
class SystemCamera : public Camera {
public:
    SystemCamera();
    ~SystemCamera() override;

    bool isAvailable() const override;
    void start(std::function<void(const QImage& frame)> frame) override;
    void stop() override;
    void capture(std::function<void(const QImage& photo)> done) override;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
