#pragma once

#include <QString>

#include <memory>

// The object-storage credentials: host, key pair, bucket names and time-out.
// The message server hands the keys out at sign-in; none is built in.
class NSObxModel {
public:
    // Holds the default storage host (setting "ObxDefaultHost") and nothing else.
    NSObxModel();

    // One process-wide record with the default host, no keys and no time-out. Never changed.
    static std::shared_ptr<const NSObxModel> sharedNSObxModel();

    QString obxAccessKey() const { return obxAccessKey_; }
    QString obxSercretkey() const { return obxSercretkey_; }
    QString obxHostName() const { return obxHostName_; }
    QString obxBucketName() const { return obxBucketName_; }
    QString obxFileBucketName() const { return obxFileBucketName_; }
    QString obxTimeout() const { return obxTimeout_; }

    void setObxAccessKey(const QString& value) { obxAccessKey_ = value; }
    void setObxSercretkey(const QString& value) { obxSercretkey_ = value; }
    void setObxHostName(const QString& value) { obxHostName_ = value; }
    void setObxBucketName(const QString& value) { obxBucketName_ = value; }
    void setObxFileBucketName(const QString& value) { obxFileBucketName_ = value; }
    void setObxTimeout(const QString& value) { obxTimeout_ = value; }

    // Both keys are present.
    bool hasKeys() const { return !obxAccessKey_.isEmpty() && !obxSercretkey_.isEmpty(); }

private:
    QString obxAccessKey_;
    QString obxSercretkey_;
    QString obxHostName_;
    QString obxBucketName_;
    QString obxFileBucketName_;
    QString obxTimeout_;
};
