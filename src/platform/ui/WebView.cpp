#include "platform/ui/WebView.h"

#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

#include <unistd.h>

namespace {

constexpr const char* kModuleFile = "libqwwebengine.so";

// Next to the program first (where an installed app keeps it), then the
// folder the build put it in (the test programs live in folders below it).
QStringList moduleCandidates() {
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kModuleFile)),
            QDir(QStringLiteral(QW_WEB_MODULE_DIR)).filePath(QLatin1String(kModuleFile))};
}

// The engine reads its flags once, when it starts: before the module loads.
void setEngineFlags() {
    const bool gpu = WebView::machineHasGpu();
    const QByteArray given = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray flags = WebView::engineFlags(uint(geteuid()), gpu, given);
    if (flags != given) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    // Without a GPU the view draws the page as a picture among the window's other widgets. Drawn with
    // GL instead, on a software GL, it would have the window made anew for a GL surface when the first
    // page opens, black until it has been drawn again, and keep a GL renderer's memory besides. A
    // renderer chosen on purpose stays.
    if (!gpu && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") &&
        qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) {
        qputenv("QT_QUICK_BACKEND", "software");
    }
}

// The engine's factory; nullptr when it cannot load. Tried once per process.
WebViewFactory* factory() {
    static WebViewFactory* const loaded = []() -> WebViewFactory* {
        setEngineFlags();
        QStringList reasons;
        for (const QString& file : moduleCandidates()) {
            if (!QFileInfo::exists(file)) {
                reasons << QStringLiteral("%1: not found").arg(file);
                continue;
            }
            // The loader stays loaded with the process: its views may live until the end.
            auto* loader = new QPluginLoader(file, QCoreApplication::instance());
            if (auto* made = qobject_cast<WebViewFactory*>(loader->instance())) {
                return made;
            }
            reasons << QStringLiteral("%1: %2").arg(file, loader->errorString());
            delete loader;
        }
        Log::info(QStringLiteral("web engine unavailable: %1").arg(reasons.join(QStringLiteral("; "))));
        return nullptr;
    }();
    return loaded;
}

} // namespace

WebView* WebView::create(QWidget* parent) {
    WebViewFactory* made = factory();
    return made ? made->createWebView(parent) : nullptr;
}

QByteArray WebView::engineFlags(uint effectiveUid, bool gpu, const QByteArray& given) {
    QByteArray flags = given;
    const auto add = [&flags](const QByteArray& flag) {
        if (!flags.split(' ').contains(flag)) {
            flags = flags.isEmpty() ? flag : flags + ' ' + flag;
        }
    };
    if (effectiveUid == 0) {
        add("--no-sandbox");
    }
    // The zygote, from which sandboxed helpers are started, lives as long as the engine.
    if (flags.split(' ').contains("--no-sandbox")) {
        add("--no-zygote");
    }
    if (!gpu) {
        add("--disable-gpu");
    }
    return flags;
}

bool WebView::machineHasGpu() {
    return !QDir(QStringLiteral("/dev/dri"))
                .entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files)
                .isEmpty();
}
