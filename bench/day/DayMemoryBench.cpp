// A working day's memory: the app in this process, offscreen, against the local
// platform in a process of its own (with its demo customers writing now and then),
// worked through the main window as a person does it. After the sign-in, rounds of:
// customers writing every kind of message (texts, faces, big faces, pictures, voice
// clips, goods links, words about goods and orders) and now and then a burst; the
// agent opening the chat of the customer who wrote, scrolling back through it,
// looking at a picture in the photo browser and going back; every few rounds a web
// page (the work centre's shop page or the chat's page about the customer) opened,
// loaded and closed, and a look at the other tabs.
//
// The first web page loads the browser engine into the process, once per run; its
// figure stands on a line of its own: the resident memory after the first page has
// opened and closed, settled, minus the resident memory after the sign-in, settled:
// RESULT day_memory_web_first_load value=<MB> unit=MB.
// The day's figure is the resident memory after the day, settled, minus the resident
// memory after that first page: RESULT day_memory_growth ratio=<60 MB over the
// growth> target=1. The engine's helper processes that stay are told after each.
//
// The window is the real window system's when there is a display (under xvfb-run,
// say), where the engine draws as it does for a person; offscreen otherwise, and
// always in a short run (QW_BENCH_SHORT), whose day is one round.
//
// "--seconds N" makes the day last N seconds (180 by default); "--trace" prints the
// resident memory and the heap in use after every round; "--keep" keeps the run's
// folder (the app's files, the platform's log, the window of a step that failed).
#include "BenchRun.h"
#include "BenchWait.h"
#include "ControlClient.h"
#include "Person.h"

#include "Facade/LogicManager.h"
#include "LogicManager/TrackerManager.h"
#include "app/AppDelegate.h"
#include "app/Application.h"
#include "app/DemoSignIn.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "presenter/conversations/ConversationList.h"
#include "protocol/QwShopProtocol.h"
#include "view/AppShell.h"
#include "view/MessageTableView.h"
#include "viewController/Chat/ChatImageCell.h"
#include "viewController/Chat/ChatPhotoBrowser.h"
#include "viewController/Chat/ChatViewController.h"
#include "viewController/web/WebController.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

namespace {

using namespace Qt::StringLiterals;
using testsupport::Person;

constexpr double kGrowthTargetMb = 60;
const int kDefaultDaySeconds = benchrun::pick(180, 1);
// A web page every this many rounds, the other tabs every this many.
constexpr int kWebEvery = 6;
constexpr int kTabsEvery = 4;
// The settling before each measure: the last replies, deferred deletions, timers that tidy up.
const int kSettleMs = benchrun::pick(5000, 500);

struct Customer {
    QString pin;
    QString nickname;
};
const Customer kCustomers[] = {
    {u"buyer_li"_s, u"李小姐"_s}, {u"buyer_wang"_s, u"王先生"_s}, {u"buyer_zhao"_s, u"赵女士"_s}};
const QString kKinds[] = {u"text"_s, u"picture"_s, u"bigface"_s, u"goods"_s,
                          u"face"_s, u"voice"_s,   u"order"_s,   u"product"_s};

// The heap the program holds (allocated, not yet freed), in MB.
double heapInUseMb() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// A figure of the process's memory from its status, in MB (0 when it cannot be read): "VmRSS" the
// resident memory, "RssAnon" its part that no file backs (the heap, the stacks), "RssFile" the part
// mapped from files (the code of the libraries loaded).
double statusMb(const QByteArray& field) {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

double residentMb() {
    return statusMb("VmRSS");
}

// The engine's helper processes below this one (its renderers, its zygote): how many, and their resident
// memory together in MB.
QString webHelpers() {
    QHash<qint64, qint64> parentOf;
    QHash<qint64, double> helperMb;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        QFile stat(u"/proc/%1/stat"_s.arg(entry));
        if (!isPid || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold spaces, the fields after it do not.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1) {
            parentOf.insert(pid, fields[1].toLongLong());
        }
        QFile commandLine(u"/proc/%1/cmdline"_s.arg(entry));
        QFile status(u"/proc/%1/status"_s.arg(entry));
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains("QtWebEngineProcess") &&
            status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmRSS:")) {
                    helperMb.insert(pid, line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0);
                }
            }
        }
    }
    const qint64 self = QCoreApplication::applicationPid();
    int count = 0;
    double mb = 0;
    for (auto helper = helperMb.cbegin(); helper != helperMb.cend(); ++helper) {
        qint64 up = parentOf.value(helper.key());
        for (int depth = 0; up > 1 && up != self && depth < 16; ++depth) {
            up = parentOf.value(up);
        }
        if (up == self) {
            ++count;
            mb += helper.value();
        }
    }
    return u"%1 web helper processes, %2 MB resident"_s.arg(count).arg(mb, 0, 'f', 1);
}

// How the resident memory is made up, for the lines that trace it.
QString residentParts() {
    return u"resident %1 MB (anonymous %2, files %3), heap in use %4 MB"_s.arg(residentMb(), 0, 'f', 1)
        .arg(statusMb("RssAnon"), 0, 'f', 1)
        .arg(statusMb("RssFile"), 0, 'f', 1)
        .arg(heapInUseMb(), 0, 'f', 1);
}

// The screen on top of the current tab's navigation.
ViewController* topScreen() {
    AppShell* shell = AppShell::shared();
    return shell ? shell->getTopViewController() : nullptr;
}

// That screen, when it is of the type and has appeared.
template <class T> T* shown() {
    auto* screen = qobject_cast<T*>(topScreen());
    return screen && screen->isAppeared() ? screen : nullptr;
}

// The photo browser presented over the chat, while it shows.
ChatPhotoBrowser* shownBrowser(QWidget* window) {
    for (ChatPhotoBrowser* browser : window->findChildren<ChatPhotoBrowser*>()) {
        if (browser->isVisible()) {
            return browser;
        }
    }
    return nullptr;
}

class Day {
public:
    Day(QWidget* window, QString platformDir) : person_(window), window_(window), platformDir_(platformDir) {}

    [[nodiscard]] QString openControl() { return control_.open(platformDir_); }

    // Sends the command to the platform and waits for its answer; false when it refused or never answered.
    bool command(const QStringList& words) {
        std::optional<bool> ok;
        control_.send(words, [&ok](const ControlClient::Result& result) { ok = result.ok; });
        if (!benchrun::waitFor([&] { return ok.has_value(); }, 10000) || !*ok) {
            std::fprintf(stderr, "the platform did not do: %s\n", qPrintable(words.join(u' ')));
            return false;
        }
        return true;
    }

    // One round of the day; false when a step could not be done.
    bool round(int n) {
        const Customer& customer = kCustomers[n % std::size(kCustomers)];
        // Every kind from the customer, one after the other, and now and then a burst of texts.
        for (int i = 0; i < 3; ++i) {
            const QString& kind = kKinds[(n * 3 + i) % std::size(kKinds)];
            if (!command({u"send"_s, customer.pin, kind})) {
                return false;
            }
        }
        if (n % 5 == 4 && !command({u"burst"_s, customer.pin, u"30"_s, u"30"_s})) {
            return false;
        }
        benchrun::runFor(500);
        if (!openChat(customer)) {
            return false;
        }
        if (n % kWebEvery == kWebEvery - 1 && !chatPluginPage()) {
            return false;
        }
        if (!back()) {
            return false;
        }
        if (n % kWebEvery == kWebEvery / 2 && !shopPage()) {
            return false;
        }
        if (n % kTabsEvery == kTabsEvery - 1) {
            for (const QString& tab : {u"联系人"_s, u"通知"_s, u"设置"_s}) {
                if (!tap(tab)) {
                    return false;
                }
                benchrun::runFor(700);
            }
        }
        return tap(u"消息"_s);
    }

    // The first web page of the run: the work centre's shop page, from the conversations tab and back.
    bool firstWebPage() { return shopPage() && tap(u"消息"_s); }

private:
    bool fail(const QString& what) {
        // The window as it was, beside the run's other files, to see what stood in the way.
        const QString picture = QDir(platformDir_).filePath(u"../failed-step.png"_s);
        const bool saved = window_->grab().save(picture);
        std::fprintf(stderr, "day step failed: %s%s%s\n", qPrintable(what), saved ? "; the window: " : "",
                     saved ? qPrintable(QDir::cleanPath(picture)) : "");
        return false;
    }

    // What shows the text and a click would reach, once it does.
    QWidget* shows(const QString& text, int ms = 15000) {
        QWidget* found = nullptr;
        benchrun::waitFor(
            [&] {
                found = person_.see(text);
                return found && person_.unreachable({found}).isEmpty();
            },
            ms);
        return found && person_.unreachable({found}).isEmpty() ? found : nullptr;
    }

    // Whether a screen is sliding in or out: a navigation takes no push or pop meanwhile, so a tap that
    // opens a screen then does nothing. Under load the slide ends later than its time says.
    bool sliding() const {
        const QList<NavigationController*> navigations = window_->findChildren<NavigationController*>();
        return std::any_of(
            navigations.begin(), navigations.end(),
            [](const NavigationController* navigation) { return navigation->isTransitioning(); });
    }

    // Waits until no screen slides before a tap on what shows the text.
    bool stillBefore(const QString& text) {
        return benchrun::waitFor([this] { return !sliding(); }, 10000) ||
               fail(u"a screen still slides before \"%1\""_s.arg(text));
    }

    // Taps what shows the text, once no screen slides, and lets the screens settle.
    bool tap(const QString& text) {
        if (!stillBefore(text)) {
            return false;
        }
        QWidget* target = shows(text);
        if (!target || !person_.tap(target)) {
            return fail(u"\"%1\" cannot be tapped"_s.arg(text));
        }
        benchrun::runFor(ViewController::kTransitionMs + 150);
        return true;
    }

    // Taps a conversation's row as a person does: at the place where it has stood long enough to be aimed
    // at. The list takes a press as aimed at the rows it showed ConversationList::kAimMs before, so a
    // press on a row that has just come or moved (a customer's first line, another's broadcast moving his
    // row up) opens what stood there then, or nothing where no row stood.
    bool tapRow(const QString& text) {
        if (!stillBefore(text)) {
            return false;
        }
        const QPoint nowhere(-1, -1);
        QPoint place = nowhere;
        QElapsedTimer still;
        still.start();
        const bool aimed = benchrun::waitFor(
            [&] {
                QWidget* row = person_.see(text);
                const QPoint now =
                    row && person_.unreachable({row}).isEmpty() ? person_.placeOf(row) : nowhere;
                if (now != place) {
                    place = now;
                    still.restart();
                }
                return place != nowhere && still.elapsed() > ConversationList::kAimMs + 100;
            },
            15000);
        if (!aimed) {
            return fail(u"\"%1\" does not stay in one place to be tapped"_s.arg(text));
        }
        person_.tapAt(place);
        benchrun::runFor(ViewController::kTransitionMs + 150);
        return true;
    }

    bool tapPicture(const QString& name) {
        QWidget* target = nullptr;
        benchrun::waitFor([&] { return !sliding() && (target = person_.seePicture(name)) != nullptr; }, 5000);
        if (!target || !person_.tap(target)) {
            return fail(u"the picture %1 cannot be tapped"_s.arg(name));
        }
        benchrun::runFor(ViewController::kTransitionMs + 150);
        return true;
    }

    void wheel(QWidget* over, int notches) {
        const QPoint at = person_.placeOf(over);
        const QPoint global = window_->mapToGlobal(at);
        for (QWidget* widget = person_.widgetAt(at); widget; widget = widget->parentWidget()) {
            QWheelEvent event(QPointF(widget->mapFrom(window_, at)), QPointF(global), QPoint(),
                              QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            if (QCoreApplication::sendEvent(widget, &event) && event.isAccepted()) {
                break;
            }
            if (widget->isWindow()) {
                break;
            }
        }
        benchrun::runFor(100);
    }

    bool back() { return tap(u"〈 返回"_s); }

    // From the conversations tab: the customer's row, the chat, back through its history, a picture.
    bool openChat(const Customer& customer) {
        if (!tap(u"消息"_s) || !tapRow(customer.nickname)) {
            return false;
        }
        if (!benchrun::waitFor([] { return shown<ChatViewController>() != nullptr; }, 10000)) {
            return fail(u"the chat with %1 did not open"_s.arg(customer.nickname));
        }
        ChatViewController* chat = shown<ChatViewController>();
        benchrun::runFor(800);
        QWidget* table = chat->tableView();
        for (int turn = 0; turn < 6; ++turn) {
            wheel(table, 3);
        }
        benchrun::runFor(500);
        for (int turn = 0; turn < 6; ++turn) {
            wheel(table, -3);
        }
        benchrun::runFor(500);
        return lookAtAPicture(chat);
    }

    // The last picture the customer sent that shows, in the photo browser, and closed again.
    bool lookAtAPicture(ChatViewController* chat) {
        ImageView* picture = nullptr;
        for (ChatRecverImageCell* cell : chat->findChildren<ChatRecverImageCell*>()) {
            if (cell->isVisible() && person_.unreachable({cell->realContentView()}).isEmpty()) {
                picture = cell->contentImageView();
            }
        }
        if (!picture) {
            return true; // none in view this round
        }
        if (!person_.tap(picture)) {
            return fail(u"the picture cannot be tapped"_s);
        }
        if (!benchrun::waitFor([this] { return shownBrowser(window_) != nullptr; }, 5000)) {
            return true; // a picture still downloading opens nothing
        }
        benchrun::waitFor([this] { return shownBrowser(window_) && shownBrowser(window_)->isPhotoLoaded(); },
                          5000);
        // Its slide in has ended: a close asked for before would be ignored.
        benchrun::runFor(ViewController::kTransitionMs + 150);
        if (!tap(u"取消"_s)) {
            return false;
        }
        return benchrun::waitFor([this] { return shownBrowser(window_) == nullptr; }, 5000) ||
               fail(u"the photo browser did not close"_s);
    }

    // The page loaded: the busy indicator gone, the title shown.
    bool pageLoaded(const QString& title) {
        if (!benchrun::waitFor([] { return shown<WebController>() != nullptr; }, 10000) ||
            !shows(title, 20000)) {
            return fail(u"the page %1 did not open"_s.arg(title));
        }
        benchrun::runFor(1500);
        return true;
    }

    // The chat's page about what the customer looks at, and back to the chat.
    bool chatPluginPage() {
        if (!tapPicture(u"pluginTalk"_s) || !tap(u"顾客在看"_s) || !pageLoaded(u"顾客在看"_s) ||
            !tapPicture(u"navigation_back"_s)) {
            return false;
        }
        return benchrun::waitFor([] { return shown<ChatViewController>() != nullptr; }, 5000) ||
               fail(u"the page did not return to the chat"_s);
    }

    // The work centre's shop page, and closed.
    bool shopPage() {
        if (!tap(u"工作台"_s)) {
            return false;
        }
        QWidget* tile = shows(u"店铺公告"_s, 5000);
        for (int turn = 0; turn < 10 && !tile; ++turn) {
            wheel(window_, -2);
            tile = shows(u"店铺公告"_s, 200);
        }
        if (!tile || !person_.tap(tile)) {
            return fail(u"the shop page's tile does not show"_s);
        }
        return pageLoaded(u"店铺公告"_s) && tapPicture(u"navigation_close"_s);
    }

    Person person_;
    QWidget* window_;
    QString platformDir_;
    ControlClient control_;
};

struct Options {
    int seconds = kDefaultDaySeconds;
    bool trace = false;
    bool keep = false;
};

Options options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            o.seconds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--trace") == 0) {
            o.trace = true;
        } else if (std::strcmp(argv[i], "--keep") == 0) {
            o.keep = true;
        }
    }
    return o;
}

} // namespace

int main(int argc, char** argv) {
    const Options run = options(argc, argv);
    // Settings, store, caches and the web engine's files of this run only; secrets in memory.
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    work.setAutoRemove(!run.keep);
    if (run.keep) {
        std::printf("the run's files stay in %s\n", qPrintable(work.path()));
    }
    const QByteArray home = QFile::encodeName(work.path());
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/config");
    qputenv("XDG_DATA_HOME", home + "/data");
    qputenv("XDG_CACHE_HOME", home + "/cache");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (benchrun::isShort() ||
        (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
         qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Application app(argc, argv);
    QApplication::setApplicationName(u"QwShopDesk"_s);
    QApplication::setOrganizationName(u"QwShopDesk"_s);

    const QString platformDir = work.filePath(u"platform"_s);
    QProcess platform;
    platform.setProgram(QStringLiteral(QW_PLATFORM_PROGRAM));
    platform.setArguments({u"--dir"_s, platformDir, u"--demo"_s});
    platform.setStandardOutputFile(work.filePath(u"platform.log"_s));
    platform.setStandardErrorFile(work.filePath(u"platform.log"_s), QIODevice::Append);
    platform.start();
    const QString endpoints = platformDir + u"/endpoints.json"_s;
    if (!benchrun::waitFor(
            [&] { return QFile(endpoints).size() > 0 && QFile::exists(platformDir + u"/control.json"_s); },
            30000)) {
        std::fprintf(stderr, "the local platform did not start\n");
        return 1;
    }
    UserDefaults::standardUserDefaults().registerDefaults(
        {{QwShopProtocol::kExtraAuthorityFileSetting, platformDir + u"/ca.pem"_s}});
    // The first-run intro and the teaching overlays have been seen: the day is the screens themselves.
    for (const char* seen :
         {"teachLogin", "kVuduv_1", "teachChat", "teachWork", "teachContact", "teachWorkCenter1"}) {
        UserDefaults::standardUserDefaults().setBool(QString::fromLatin1(seen), true);
    }
    QString account;
    QString password;
    if (const QString problem =
            DemoSignIn::readAccountFile(platformDir + u"/demo-account.json"_s, &account, &password);
        !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }

    int status = 0;
    {
        AppDelegate delegate;
        if (!delegate.didFinishLaunching({u"--endpoints"_s, endpoints})) {
            return 1;
        }
        delegate.mainWindow()->resize(Window::kWidth, Window::kHeight);
        delegate.showWindow();
        const QString signedInPicture = work.filePath(u"signed-in.png"_s);
        DemoSignIn signIn(delegate, account, password, signedInPicture);
        signIn.start();
        if (!benchrun::waitFor([&] { return QFile(signedInPicture).size() > 0; }, 90000) ||
            !LogicManager::sharedLogicManager().isLogined()) {
            std::fprintf(stderr, "the demo agent did not sign in\n");
            return 1;
        }
        Day day(delegate.mainWindow(), platformDir);
        if (const QString problem = day.openControl(); !problem.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(problem));
            return 1;
        }
        // After the sign-in: the notices, the synchronised data and the first pictures have come.
        benchrun::runFor(kSettleMs);
        const double signedInMb = residentMb();
        std::printf("window system: %s\nsigned in: %s\n", qPrintable(QGuiApplication::platformName()),
                    qPrintable(residentParts()));
        std::fflush(stdout);

        if (!day.firstWebPage()) {
            return 1;
        }
        benchrun::runFor(kSettleMs);
        const double firstPageMb = residentMb();
        const double firstPageHeapMb = heapInUseMb();
        std::printf("after the first web page: %s; %s\n", qPrintable(residentParts()),
                    qPrintable(webHelpers()));
        std::printf("RESULT day_memory_web_first_load value=%.1f unit=MB\n", firstPageMb - signedInMb);
        std::fflush(stdout);

        QElapsedTimer clock;
        clock.start();
        int rounds = 0;
        while (clock.elapsed() < run.seconds * 1000LL) {
            if (!day.round(rounds)) {
                status = 1;
                break;
            }
            ++rounds;
            if (run.trace) {
                std::printf("round %d at %.0f s: %s\n", rounds, double(clock.elapsed()) / 1000.0,
                            qPrintable(residentParts()));
                std::fflush(stdout);
            }
        }
        benchrun::runFor(kSettleMs);
        const double afterMb = residentMb();
        const double afterHeapMb = heapInUseMb();
        const double growth = afterMb - firstPageMb;
        std::printf("after the day (%d rounds, %.0f s): %s; %s; growth %.1f MB resident, %.1f MB heap\n",
                    rounds, double(clock.elapsed()) / 1000.0, qPrintable(residentParts()),
                    qPrintable(webHelpers()), growth, afterHeapMb - firstPageHeapMb);
        if (status == 0) {
            std::printf("RESULT day_memory_growth ratio=%.3f target=1 value=%.1f unit=MB\n",
                        kGrowthTargetMb / std::max(growth, 0.1), growth);
        }
        LogicManager::sharedLogicManager().logout();
        benchrun::runFor(500);
    }
    TrackerManager::sharedTrackerManager().stopRequstTrackerTask();
    platform.terminate();
    platform.waitForFinished(10000);
    return status;
}
