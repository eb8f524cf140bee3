#include "DemoCustomers.h"

#include "ControlService.h"
#include "CustomerSimulator.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cstdio>
#include <iterator>

namespace {

// The demo shop's customers; the HTTP services' resource holds the shop.
QStringList demoCustomers() {
    QFile file(QStringLiteral(":/localplatform/HttpServicesDemo.json"));
    QStringList pins;
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonArray customers =
            QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("customers")).toArray();
        for (const QJsonValue& customer : customers) {
            pins.append(customer.toObject().value(QStringLiteral("customer")).toString());
        }
    }
    pins.removeAll(QString());
    return pins.isEmpty() ? QStringList{QStringLiteral("buyer_li")} : pins;
}

// What the demo customers say when they write words.
const char* const kPhrases[] = {"你好，在吗？",     "这个有现货吗？",     "今天能发货吗？",
                                "可以便宜一点吗？", "快递到上海要几天？", "收到了，谢谢！"};

} // namespace

DemoCustomers::DemoCustomers(ControlService& control) : control_(control), customers_(demoCustomers()) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { writeOne(); });
}

void DemoCustomers::start() {
    timer_.start(int(QRandomGenerator::global()->bounded(kShortestMs, kLongestMs)));
}

void DemoCustomers::writeOne() {
    QRandomGenerator& random = *QRandomGenerator::global();
    const QString customer = customers_.at(random.bounded(int(customers_.size())));
    // Mostly words, now and then something else.
    const QStringList& kinds = CustomerSimulator::kinds();
    const QString kind = random.bounded(2) == 0 ? kinds.first() : kinds.at(random.bounded(int(kinds.size())));
    const QString text = QString::fromUtf8(kPhrases[random.bounded(int(std::size(kPhrases)))]);
    const qint64 mid = control_.send(customer, kind, kind == u"text" ? text : QString());
    std::printf("demo: %s wrote %s to the agent (server number %lld)\n", qPrintable(customer),
                qPrintable(kind), static_cast<long long>(mid));
    std::fflush(stdout);
    start();
}
