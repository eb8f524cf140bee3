// A race planted in the program's own code, for the check that ThreadSanitizer, with the options and
// suppressions the project runs it with, still reports one. Each case races in a setting that a suppression
// or an option could hide: two std::threads (libstdc++ starts them), a std::string one thread assigns while
// another compares and searches it (the members the web engine's own strings are reported in), a thread Qt
// starts against a block Qt's event loop runs, the same with the X11 platform plugin's event dispatcher
// running that loop (under an X server), and a block std::call_once runs. Unsanitized, each case just runs
// and exits 0.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

int plantedCount = 0;
std::string plantedText;
bool plantedSeen = false;

void plantedIncrement() {
    for (int i = 0; i < 1000; ++i) {
        ++plantedCount;
    }
}

void plantedAssign() {
    for (int i = 0; i < 100; ++i) {
        plantedText = i % 2 == 0 ? "a string too long to be kept in place" : "another string kept elsewhere";
    }
}

void plantedCompare() {
    for (int i = 0; i < 100; ++i) {
        plantedSeen = plantedSeen || plantedText == "a string too long to be kept in place" ||
                      plantedText.find("elsewhere") != std::string::npos;
    }
}

int raceStdThreads() {
    std::thread first(plantedIncrement);
    std::thread second(plantedIncrement);
    first.join();
    second.join();
    return 0;
}

int raceString() {
    std::thread writer(plantedAssign);
    std::thread reader(plantedCompare);
    writer.join();
    reader.join();
    return 0;
}

template <typename Application> int raceQtThread(int argc, char** argv) {
    Application app(argc, argv);
    QThread* thread = QThread::create(plantedIncrement);
    thread->start();
    // Run on the main thread by the event loop, with nothing ordering it against the thread's writes.
    QTimer::singleShot(0, [&] {
        plantedIncrement();
        thread->wait();
        app.quit();
    });
    const int status = app.exec();
    delete thread;
    return status;
}

int raceCallOnce() {
    std::once_flag once;
    std::thread other([&] { std::call_once(once, plantedIncrement); });
    plantedIncrement();
    other.join();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* which = argc > 1 ? argv[1] : "";
    if (std::strcmp(which, "std-threads") == 0) {
        return raceStdThreads();
    }
    if (std::strcmp(which, "string") == 0) {
        return raceString();
    }
    if (std::strcmp(which, "qt-thread") == 0) {
        return raceQtThread<QCoreApplication>(argc, argv);
    }
    if (std::strcmp(which, "xcb") == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return raceQtThread<QGuiApplication>(argc, argv);
    }
    if (std::strcmp(which, "call-once") == 0) {
        return raceCallOnce();
    }
    std::fprintf(stderr, "usage: %s std-threads|string|qt-thread|xcb|call-once\n", argv[0]);
    return 2;
}
