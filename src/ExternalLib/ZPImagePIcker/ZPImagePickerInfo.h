#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

// What the picker hands back for one picked picture.
struct ZPImagePickerInfo {
    // The media type of every picture here.
    static constexpr const char* kPhotoType = "ALAssetTypePhoto";

    QString mediaType;    // "UIImagePickerControllerMediaType"
    QImage originalImage; // "UIImagePickerControllerOriginalImage": the full-screen rendering, not the file
    QUrl referenceURL;    // "UIImagePickerControllerReferenceURL": the picture's file
    bool scale = false;   // "scale": the agent asked for the picture at original size
};
