#pragma once

#include <QString>

// Which class of screen the app runs on, and the device's marketing name.
namespace UIDeviceResolutions {

// The resolution class of a screen: 1 (480 pixels high, or no scale), 2 (960),
// 3 (1136), 4 (1334), 5 (2208), 0 (any other phone); 10 or 11 for a tablet
// without or with a scale. A scale of 0 means the screen reports none.
unsigned resolutionFor(bool phone, double heightPoints, double scale);
// The class of the app's window (a phone of the window's height at scale 2).
unsigned currentResolution();
bool isRunningOniPhone();
// The marketing name of a machine identifier; empty when the table does not know it.
QString deviceName(const QString& machine);
QString deviceName();

} // namespace UIDeviceResolutions
