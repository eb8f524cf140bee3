#pragma once

#include <QJsonObject>
#include <QString>

class HttpServices;
class ObjectStorage;

// Where the application finds a local platform: the endpoints file it reads
// at start and the storage credentials the message server hands out at
// sign-in. Every service, host and picture the application asks for is then
// served by the platform on loopback.
class LocalEndpoints {
public:
    // The host of the demo shop's goods-item pages, which chats turn into goods cards.
    static constexpr const char* kGoodsPageHost = "item.shop.example";

    // The endpoints file's object: every service kind of both environments at
    // the HTTP services' base address, the message server ("ip:port"), the
    // HTTP-DNS service on the services' port, and the picture, picture-upload,
    // storage and goods-page hosts.
    static QJsonObject make(const HttpServices& services, const QString& messageServer);
    // The fields of "auth_result" that name the object storage: its host and key pair.
    static QJsonObject storageSignIn(const HttpServices& services, const ObjectStorage& storage);
};
