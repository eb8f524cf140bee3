// The application as a process: started against the local platform with a
// demo sign-in, then ended by SIGINT or SIGTERM as run.sh ends it, or by the
// person closing its window. It must leave through its normal way out: the
// session's "out" reaches the server and the process exits with status 0,
// every time, however busy the machine. An authority named on the command
// line is trusted for that run only, never written into the settings.
#include "WholePlatform.h"

#include "testmain/ChildProgram.h"
#include "testmain/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

using testsupport::waitUntil;

namespace {

QString applicationPath() {
    return qEnvironmentVariable("QW_TEST_BUILD_DIR") + QStringLiteral("/QwShopDesk");
}

bool writeJson(const QString& path, const QJsonObject& object) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

// Every settings file under the folder that mentions the text.
QStringList filesMentioning(const QString& folder, const QByteArray& text) {
    QStringList found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) {
            found.append(file.fileName());
        }
    }
    return found;
}

// How often each way out is taken: the sign-out must reach the server every time, not most times.
constexpr int kRounds = 3;

template <typename T> using XReply = std::unique_ptr<T, decltype(&std::free)>;

// Asks each window of the process that shows to close, with the message a window manager sends when the
// person presses a window's close button (WM_DELETE_WINDOW); answers how many were asked.
int closeWindowsOf(pid_t pid) {
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x) != 0) {
        xcb_disconnect(x);
        return 0;
    }
    const auto atom = [x](const char* name) {
        const XReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
    const xcb_atom_t processId = atom("_NET_WM_PID");
    int asked = 0;
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(x)); screens.rem > 0;
         xcb_screen_next(&screens)) {
        const XReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(x, xcb_query_tree(x, screens.data->root), nullptr), &std::free);
        if (!tree) {
            continue;
        }
        const xcb_window_t* windows = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const XReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, windows[i]), nullptr),
                &std::free);
            const XReply<xcb_get_property_reply_t> owner(
                xcb_get_property_reply(
                    x, xcb_get_property(x, 0, windows[i], processId, XCB_ATOM_CARDINAL, 0, 1), nullptr),
                &std::free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !owner ||
                xcb_get_property_value_length(owner.get()) != 4 ||
                *static_cast<const uint32_t*>(xcb_get_property_value(owner.get())) != uint32_t(pid)) {
                continue;
            }
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = windows[i];
            message.type = protocols;
            message.data.data32[0] = deleteWindow;
            message.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(x, 0, windows[i], XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&message));
            ++asked;
        }
    }
    xcb_flush(x);
    xcb_disconnect(x);
    return asked;
}

// How a run is ended.
enum class End { Sigterm, Sigint, WindowClose };

const char* nameOf(End end) {
    switch (end) {
    case End::Sigterm:
        return "SIGTERM";
    case End::Sigint:
        return "SIGINT";
    case End::WindowClose:
        return "the window closed";
    }
    return "";
}

// One run of the application against a platform of its own, signed in, then ended so.
void runAndEnd(End end) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The platform as run.sh starts it: the message server speaks TLS only.
    testsupport::WholePlatform platform;
    ASSERT_EQ(platform.start(home.path()), QString());
    const QString endpoints = platform.endpointsFile;
    const QString account = home.filePath(QStringLiteral("account.json"));
    const QString authority = platform.authorityFile;
    ASSERT_TRUE(writeJson(account, {{QStringLiteral("account"), testsupport::WholePlatform::kDemoPin},
                                    {QStringLiteral("password"), platform.demoPassword()}}));

    // A window to close needs a window system: the X server the test runs under.
    QStringList environment{end == End::WindowClose ? QStringLiteral("QT_QPA_PLATFORM=xcb")
                                                    : QStringLiteral("QT_QPA_PLATFORM=offscreen")};
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        environment << QLatin1String(name) + u'=' + home.filePath(QLatin1String(name));
    }
    testsupport::ChildProgram app(applicationPath(),
                                  {QStringLiteral("--endpoints"), endpoints,
                                   QStringLiteral("--trust-authority"), authority,
                                   QStringLiteral("--demo-sign-in"), account, QStringLiteral("--screenshot"),
                                   home.filePath(QStringLiteral("main.png"))},
                                  QString(), environment);
    ASSERT_TRUE(app.started());
    // The demo sign-in saves its picture once the agent is signed in and the main tab bar shows. What
    // the app writes to its output is taken as it comes, so that it never waits on a full pipe.
    const QString picture = home.filePath(QStringLiteral("main.png"));
    const bool signedIn = waitUntil(
        [&] {
            app.read(0);
            return QFile::exists(picture) || app.ended();
        },
        90000);
    ASSERT_TRUE(signedIn);
    ASSERT_FALSE(app.ended());
    ASSERT_TRUE(platform.messageServer.received(QStringLiteral("out")).isEmpty());
    switch (end) {
    case End::Sigterm:
        ASSERT_TRUE(app.signal(SIGTERM));
        break;
    case End::Sigint:
        ASSERT_TRUE(app.signal(SIGINT));
        break;
    case End::WindowClose:
        ASSERT_GT(closeWindowsOf(app.pid()), 0) << "no window of the application shows";
        break;
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            app.read(0);
            return app.ended();
        },
        30000));
    EXPECT_EQ(app.exitCode(), std::optional<int>(0)) << "it ended by a signal, or with another status";
    // The process has ended: what it sent before is at the server or never comes. The server's own
    // reading still needs its turns of the main loop.
    EXPECT_TRUE(
        waitUntil([&] { return !platform.messageServer.received(QStringLiteral("out")).isEmpty(); }, 5000))
        << "the server never got the sign-out";
    EXPECT_EQ(filesMentioning(home.filePath(QStringLiteral("XDG_CONFIG_HOME")),
                              QFileInfo(authority).fileName().toUtf8()),
              QStringList());
}

TEST(AppSignalTest, EitherSignalEndsTheRunThroughSignOutWithStatusZero) {
    ASSERT_TRUE(QFile::exists(applicationPath())) << applicationPath().toStdString();
    for (int round = 0; round < kRounds; ++round) {
        for (const End end : {End::Sigterm, End::Sigint}) {
            SCOPED_TRACE(testing::Message() << nameOf(end) << ", round " << round);
            runAndEnd(end);
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

// Runs under an X server (xvfb-run); without one it skips.
TEST(AppSignalTest, ClosingTheWindowEndsTheRunThroughSignOutWithStatusZero) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs an X display (runs under xvfb-run)";
    }
    ASSERT_TRUE(QFile::exists(applicationPath())) << applicationPath().toStdString();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << nameOf(End::WindowClose) << ", round " << round);
        runAndEnd(End::WindowClose);
        if (HasFatalFailure()) {
            return;
        }
    }
}

} // namespace
