#pragma once

#include "protocol/SubMessageModel.h"

#include <QJsonArray>
#include <QString>

#include <optional>

// Bodies of the agent's server-side settings and the word filter.

class GetSysSetting_Up : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString name; // "msg_setting"
};

class GetSysSetting_Down : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString name;
    QString val; // itself a JSON text
};

// "set_sys_setting": the list itself; no "body" key without a list.
class SetSysSetting : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    std::optional<QJsonArray> settingsArr; // objects with "name" and "val"
};

class SubFilterKeyWordModelUp : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString name; // "Url_Shield_Lib"
};

class SubFilterKeyWordModelDown : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QJsonValue content{QJsonValue::Undefined}; // the filtered words, a list
};
