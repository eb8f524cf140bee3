#pragma once

#include "protocol/JsonNumber.h"
#include "protocol/SubMessageModel.h"

#include <QJsonArray>
#include <QList>
#include <QString>

// Bodies of the customer card and the customer marks.

// "get_card" as sent: [{"app": appId, "pin": pin}], both keys always present.
class GetCard_Up : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;
    // One goes out for every colleague of an organisation tree and every blacklisted customer.
    void write(JsonLineWriter& writer, QLatin1StringView key) const override;

    QString pin;
    QString appId;
};

class GetCardItem {
public:
    // Every element is read as far as it goes and kept, whatever it holds.
    void serialize(const QJsonValue& value);
    QJsonObject deserialize() const;

    QString pmpin;
    QString app;
    QString pin;
    JsonNumber sex;
    QString nickname;
    QString avatar;
    QString signature;
    JsonNumber grade;
    JsonNumber country;
    JsonNumber province;
};

// "get_card" as received: a list, or one object.
class GetCard_Down : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QList<GetCardItem> dataArray;
};

class CustomerItem {
public:
    bool serialize(const QJsonValue& value);
    QJsonObject deserialize() const; // "pin", "appId"

    QString pin;
    QString appId;
};

// "get_customer_starred_flag" as sent: a list of customers.
class GetCustomerFlag_Up : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QList<CustomerItem> Customers;
};

// "get_customer_starred_flag" as received: a list of {"appId", "pin", "status"}.
class GetCustomerFlag_Down : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QJsonArray flags;
};

class Set_Customer_Flag_Up : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString appId;
    QString pin;
    JsonNumber status; // the new mark code
};

class Set_Customer_Flag_Down : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString appId;
    QString pin;
    JsonNumber status;
    JsonNumber resultCode; // 1: the mark was set
};
