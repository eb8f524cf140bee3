#pragma once

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTemporaryDir>

// A photo library made by a test: pictures written into folders under a
// temporary root, each with the age (modification time) it is given.
class PictureFolder {
public:
    QString root() const { return dir_.path(); }

    // Writes a JPEG (or PNG for a .png name) of the size into the folder
    // (relative to the root; "" for the camera roll), `minutesAgo` old.
    QString picture(const QString& folder, const QString& name, QSize size, int minutesAgo,
                    QColor color = QColor(0x4A, 0x6C, 0xB9)) {
        QDir().mkpath(QDir(root()).filePath(folder));
        const QString path = QDir(QDir(root()).filePath(folder)).filePath(name);
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::white, std::max(2, size.width() / 40)));
        painter.drawEllipse(
            QRect(QPoint(0, 0), size)
                .adjusted(size.width() / 5, size.height() / 5, -size.width() / 5, -size.height() / 5));
        painter.end();
        image.save(path, nullptr, 90);
        age(path, minutesAgo);
        return path;
    }

    // A file that is not a picture, under a picture's name.
    QString broken(const QString& folder, const QString& name) {
        QDir().mkpath(QDir(root()).filePath(folder));
        const QString path = QDir(QDir(root()).filePath(folder)).filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("this is not a picture at all");
        }
        return path;
    }

    static void age(const QString& path, int minutesAgo) {
        QFile file(path);
        if (file.open(QIODevice::ReadWrite)) {
            file.setFileTime(QDateTime::currentDateTime().addSecs(-60LL * minutesAgo),
                             QFileDevice::FileModificationTime);
        }
    }

private:
    QTemporaryDir dir_;
};
