/*
 * Keeps one program-wide table of factories, keyed by storyboard and screen name; instantiate
 * looks a factory up and runs it, so registration must come first.
 */
#include "platform/ui/Storyboard.h"

#include "platform/log/Log.h"
#include "platform/ui/ViewController.h"

#include <QHash>

namespace {

// Built on first use, so registrations made during static initialisation find it ready.
QHash<QString, Storyboard::Factory>& registry() {
    static QHash<QString, Storyboard::Factory> table;
    return table;
}

QString key(const QString& name, const QString& identifier) {
    return name + QLatin1Char('/') + identifier;
}

} // namespace

// Registering the same pair again replaces the earlier factory.
void Storyboard::registerScreen(const QString& name, const QString& identifier, Factory factory) {
    registry().insert(key(name, identifier), std::move(factory));
}

ViewController* Storyboard::instantiate(const QString& name, const QString& identifier) {
    auto it = registry().constFind(key(name, identifier));
    if (it == registry().constEnd()) {
        Log::info(QStringLiteral("storyboard %1 has no screen %2").arg(name, identifier));
        return nullptr;
    }
    return (*it)();
}
