#pragma once

#include "protocol/SubMessageModel.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

// One entry of the type table: makes a new body object of one class with its initial values.
struct SubMsgModelCreatorWrapper {
    std::shared_ptr<SubMessageModel> (*creator)() = nullptr;
};

// Maps each received message type text to its body class.
class SubMessageModelFoctory {
public:
    // The one factory; its table is filled once, on first use, from whichever thread comes first.
    static const SubMessageModelFoctory& sharedInstance();

    // A new body for the type, or nullptr for a type without an entry (an empty type included).
    std::shared_ptr<SubMessageModel> create(const QString& type) const;
    // Every type with an entry, sorted.
    QStringList types() const;

private:
    SubMessageModelFoctory();
    QHash<QString, SubMsgModelCreatorWrapper> table_;
};
