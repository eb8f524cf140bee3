#pragma once

#include <QString>

#include <functional>

class ViewController;

// Screens by the identifiers they carry, as a storyboard would make them.
// Each screen registers its factory under the storyboard's name and its
// identifier at start-up.
class Storyboard {
public:
    using Factory = std::function<ViewController*()>;

    static void registerScreen(const QString& name, const QString& identifier, Factory factory);
    // A new screen owned by the caller, or nullptr for an unknown identifier.
    static ViewController* instantiate(const QString& name, const QString& identifier);
};
