/*
 * Sorts screens into classes by their height in pixels and turns machine identifiers into names
 * through a fixed table. currentResolution() feeds the main window's height into resolutionFor(),
 * and the parameterless deviceName() feeds the system's own identifier into the lookup. Apart from
 * that table, which is built once, no state is kept.
 */
#include "UI_Extensions/UIDeviceResolutions.h"

#include "platform/ui/Window.h"

#include <QHash>

#include <sys/utsname.h>

namespace UIDeviceResolutions {

unsigned resolutionFor(bool phone, double heightPoints, double scale) {
    if (!phone) {
        return scale > 0 ? 11 : 10;
    }
    if (scale <= 0) {
        return 1;
    }
    // Rounding gives the switch an integer and absorbs floating-point error. For example, 667
    // points at scale 2 is 1334, class 4; 736 at scale 3 is 2208, class 5; 812 at scale 3 is 2436,
    // class 0.
    switch (qRound(heightPoints * scale)) {
    case 480:
        return 1;
    case 960:
        return 2;
    case 1136:
        return 3;
    case 1334:
        return 4;
    case 2208:
        return 5;
    default:
        return 0;
    }
}

unsigned currentResolution() {
    Window* window = Window::mainWindow();
    // Window::kHeight is used while there is no main window.
    return resolutionFor(true, window ? window->height() : Window::kHeight, 2);
}

// Constant, in line with the phone argument that currentResolution() passes.
bool isRunningOniPhone() {
    return true;
}

QString deviceName(const QString& machine) {
    // Built on the first call and only read afterwards; the language makes this initialization
    // happen once even with several threads.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        auto add = [&t](std::initializer_list<const char*> ids, const char* name) {
            for (const char* id : ids) {
                t.insert(QString::fromLatin1(id), QString::fromLatin1(name));
            }
        };
        add({"i386", "x86_64"}, "Simulator");
        add({"iPod1,1"}, "iPod Touch");
        add({"iPod2,1"}, "iPod Touch 2");
        add({"iPod3,1"}, "iPod Touch 3");
        add({"iPod4,1"}, "iPod Touch 4");
        add({"iPod5,1"}, "iPod Touch 5");
        add({"iPhone1,1"}, "iPhone");
        add({"iPhone1,2"}, "iPhone 3G");
        add({"iPhone2,1"}, "iPhone 3GS");
        add({"iPhone3,1", "iPhone3,2", "iPhone3,3"}, "iPhone 4");
        add({"iPhone4,1"}, "iPhone 4S");
        add({"iPhone5,1", "iPhone5,2"}, "iPhone 5");
        add({"iPhone5,3", "iPhone5,4"}, "iPhone 5c");
        add({"iPhone6,1", "iPhone6,2"}, "iPhone 5s");
        add({"iPhone7,1"}, "iPhone 6 Plus");
        add({"iPhone7,2"}, "iPhone 6");
        add({"iPad1,1"}, "iPad");
        add({"iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4"}, "iPad 2");
        add({"iPad2,5", "iPad2,6", "iPad2,7"}, "iPad Mini");
        add({"iPad3,1", "iPad3,2", "iPad3,3"}, "iPad 3");
        add({"iPad3,4", "iPad3,5", "iPad3,6"}, "iPad 4");
        add({"iPad4,1", "iPad4,2", "iPad4,3"}, "iPad Air");
        add({"iPad4,4", "iPad4,5", "iPad4,6"}, "iPad Mini 2");
        add({"iPad5,1", "iPad5,2"}, "iPad Air 2");
        add({"iPad5,3", "iPad5,4", "iPad5,5"}, "iPad Mini 3");
        return t;
    }();
    // The match is exact and case-sensitive; an unknown key yields an empty string.
    return table.value(machine);
}

QString deviceName() {
    utsname info{};
    if (uname(&info) != 0) {
        return {};
    }
    // On a 64-bit PC the identifier is typically x86_64, which the table maps to Simulator.
    return deviceName(QString::fromUtf8(info.machine));
}

} // namespace UIDeviceResolutions
