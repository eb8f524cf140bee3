/*
 * Reads and writes the bodies of the server-side settings and the word filter. All but one go
 * through field tables; the settings list to be stored is itself the body, without an object
 * around it, and so is handled by hand.
 */
#include "protocol/SettingBodies.h"

#include "protocol/BodyFields.h"

using namespace Qt::StringLiterals;

namespace {

const Field<GetSysSetting_Up> settingUpFields[] = {
    {"name"_L1, &GetSysSetting_Up::name},
};

const Field<GetSysSetting_Down> settingDownFields[] = {
    {"name"_L1, &GetSysSetting_Down::name},
    {"val"_L1, &GetSysSetting_Down::val},
};

const Field<SubFilterKeyWordModelUp> filterUpFields[] = {
    {"name"_L1, &SubFilterKeyWordModelUp::name},
};

const Field<SubFilterKeyWordModelDown> filterDownFields[] = {
    {"content"_L1, &SubFilterKeyWordModelDown::content},
};

} // namespace

QW_TABLE_BODY(GetSysSetting_Up, settingUpFields)
QW_TABLE_BODY(GetSysSetting_Down, settingDownFields)

void SetSysSetting::serialize(const QJsonValue& body) {
    // A value that is not a list leaves settingsArr as it was, unset on a new body.
    if (body.isArray())
        settingsArr = body.toArray();
}

QJsonValue SetSysSetting::deserialize() const {
    // An unset list and an empty one differ: unset gives an undefined value and thus no "body"
    // key, while an empty list is sent as [].
    return settingsArr ? QJsonValue(*settingsArr) : QJsonValue(QJsonValue::Undefined);
}

QW_TABLE_BODY(SubFilterKeyWordModelUp, filterUpFields)
QW_TABLE_BODY(SubFilterKeyWordModelDown, filterDownFields)
