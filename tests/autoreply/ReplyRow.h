#pragma once

#include <QString>

#include <optional>
#include <ostream>
#include <string>

// One automatic reply as a test reads it from its row: the switch and the text, each possibly missing.
struct Reply {
    std::optional<bool> enable;
    std::optional<QString> msg;
    bool operator==(const Reply&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Reply& r) {
    return out << "{" << (r.enable ? (*r.enable ? "on" : "off") : "-") << ", "
               << (r.msg ? r.msg->toStdString() : std::string("-")) << "}";
}
