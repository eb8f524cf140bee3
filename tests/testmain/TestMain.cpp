#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // What the tests put in the temporary folder (the environments that live as long as the program, the
    // stores, caches and platforms in them, and what the processes they start put there) goes into a
    // folder of this program's own, removed with everything in it when the tests have run.
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/qwtest-XXXXXX"));
    if (temporary.isValid()) {
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    }
    // As the app does: the web engine, loaded when a test opens a page, shares the GL context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QwShopDeskTest"));
    QApplication::setApplicationVersion(QStringLiteral(QW_APP_VERSION));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
