#pragma once

#include <QByteArray>
#include <QString>

class HttpServices;

namespace worktest {

// The plugin list the tests' plugin service answers, on the services at base:
// three data plugins (two shown), four work-centre plugins of each kind (one
// hidden, one with an unknown built-in name) and two chat plugins.
QByteArray pluginList(const QString& base);

// Before a work-centre test program's first test, once the platform has placed the settings in the test's
// own folder: the work centre's teaching overlays are marked as seen and the plugin service answers
// pluginList.
void prepareWorkCentre(HttpServices& services);

} // namespace worktest
