// Every test program here keeps its settings in a file of its own, written
// before anything reads the standard settings.
#include "platform/defaults/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
class SettingsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        UserDefaults::setStandardPath(dir_.path() + QStringLiteral("/UserDefaults.ini"));
    }

private:
    QTemporaryDir dir_;
};

[[maybe_unused]] auto* environment = ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);
} // namespace
