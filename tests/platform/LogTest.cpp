#include "platform/log/Log.h"
#include "platform/log/ErrorReporter.h"

#include <QStringList>

#include <gtest/gtest.h>

TEST(Log, MaskKeepsNoMoreThanAShortPrefixAndTheLength) {
    struct Row {
        QString secret;
        QString masked;
    } rows[] = {
        {QString(), QString()},
        {QStringLiteral("123456"), QStringLiteral("***(6)")},
        {QStringLiteral("abcdefgh"), QStringLiteral("***(8)")},
        {QStringLiteral("tok-0123456789abcdef"), QStringLiteral("to***(20)")},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Log::mask(row.secret), row.masked) << row.secret.toStdString();
    }
}

TEST(Log, SinkReceivesEveryLine) {
    QStringList seen;
    Log::setSink([&](const QString& line) { seen << line; });
    Log::info(QStringLiteral("登录成功"));
    Log::setSink(nullptr);
    Log::info(QStringLiteral("not seen"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("登录成功")});
}

TEST(ErrorReporter, ReportsGoToTheInstalledReporter) {
    struct Recorder : ErrorReporter {
        QStringList got;
        void reportRequestError(const QString& n, const QString& t, const QString& e,
                                const QString& r) override {
            got = {n, t, e, r};
        }
    } recorder;
    ErrorReporter::setShared(&recorder);
    ErrorReporter::report(QStringLiteral("json"), QStringLiteral("jsonErr"), QStringLiteral("2"),
                          QStringLiteral("x"));
    ErrorReporter::setShared(nullptr);
    EXPECT_EQ(recorder.got, (QStringList{QStringLiteral("json"), QStringLiteral("jsonErr"),
                                         QStringLiteral("2"), QStringLiteral("x")}));
}
