#pragma once

#include <QByteArray>
#include <QString>

namespace worktest {

// The plugin list the tests' plugin service answers, on the services at base:
// three data plugins (two shown), four work-centre plugins of each kind (one
// hidden, one with an unknown built-in name) and two chat plugins.
QByteArray pluginList(const QString& base);

} // namespace worktest
