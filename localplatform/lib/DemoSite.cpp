#include "DemoSite.h"

#include "DemoData.h"

#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QUrlQuery>

#include <cmath>
#include <numbers>

namespace {

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, format, 90) ? bytes : QByteArray();
}

// A goods picture: one of a few simple still lifes on a coloured ground. Shapes only: a core
// application has no font database to draw text with.
QByteArray goodsPicture(int index) {
    static const QColor grounds[] = {QColor(0xd6, 0xe9, 0xf8), QColor(0xf8, 0xe1, 0xd6),
                                     QColor(0xe3, 0xf2, 0xdc), QColor(0xf3, 0xe6, 0xf7)};
    static const QColor things[] = {QColor(0x2f, 0x6f, 0xb5), QColor(0xc8, 0x5a, 0x3c),
                                    QColor(0x4e, 0x9a, 0x4a), QColor(0x8e, 0x55, 0xa8)};
    const int n = index % 4;
    QImage image(240, 240, QImage::Format_RGB32);
    image.fill(grounds[n]);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 30));
    painter.drawEllipse(QRectF(50, 190, 140, 24));
    painter.setBrush(things[n]);
    switch (n) {
    case 0: // a flask
        painter.drawRoundedRect(QRectF(85, 50, 70, 150), 18, 18);
        painter.setBrush(things[n].darker(140));
        painter.drawRoundedRect(QRectF(90, 36, 60, 24), 6, 6);
        break;
    case 1: // folded linen
        for (int i = 0; i < 4; ++i) {
            painter.setBrush(i % 2 ? things[n].lighter(130) : things[n]);
            painter.drawRoundedRect(QRectF(40, 150 - i * 30, 160, 34), 8, 8);
        }
        break;
    case 2: // a stack of plates
        for (int i = 0; i < 3; ++i) {
            painter.setBrush(i % 2 ? Qt::white : things[n]);
            painter.drawEllipse(QRectF(40 + i * 10, 90 + i * 22, 160 - i * 20, 70 - i * 10));
        }
        break;
    default: { // a candle with its flame
        painter.drawRoundedRect(QRectF(80, 100, 80, 100), 10, 10);
        QPainterPath flame;
        flame.moveTo(120, 50);
        flame.cubicTo(140, 75, 135, 95, 120, 96);
        flame.cubicTo(105, 95, 100, 75, 120, 50);
        painter.setBrush(QColor(0xf2, 0xb1, 0x34));
        painter.drawPath(flame);
    }
    }
    painter.end();
    return encoded(image, "JPEG");
}

// A plugin icon: a white sign on a rounded square of the plugin's colour.
QByteArray pluginIcon(const QColor& colour, int sign) {
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(4, 4, 88, 88), 20, 20);
    painter.setBrush(Qt::white);
    painter.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
    switch (sign) {
    case 0: // a list
        for (int i = 0; i < 3; ++i) {
            painter.drawLine(QPointF(30, 32 + i * 16), QPointF(68, 32 + i * 16));
        }
        break;
    case 1: // bars of a chart
        for (int i = 0; i < 3; ++i) {
            painter.drawRect(QRectF(26 + i * 16, 64 - i * 14, 8, 8 + i * 14));
        }
        break;
    case 2: // a person
        painter.drawEllipse(QPointF(48, 36), 11, 11);
        painter.drawChord(QRectF(26, 52, 44, 40), 0, 180 * 16);
        break;
    case 3: // two persons
        painter.drawEllipse(QPointF(38, 38), 9, 9);
        painter.drawEllipse(QPointF(60, 38), 9, 9);
        painter.drawChord(QRectF(20, 52, 36, 32), 0, 180 * 16);
        painter.drawChord(QRectF(42, 52, 36, 32), 0, 180 * 16);
        break;
    case 4: // a page
        painter.setPen(QPen(Qt::white, 5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(30, 24, 36, 48), 4, 4);
        painter.drawLine(QPointF(38, 40), QPointF(58, 40));
        painter.drawLine(QPointF(38, 54), QPointF(58, 54));
        break;
    default: // a star
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const double radius = i % 2 ? 12 : 26;
            const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
            star << QPointF(48 + radius * std::cos(angle), 50 + radius * std::sin(angle));
        }
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(star);
    }
    painter.end();
    return encoded(image, "PNG");
}

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

QHttpServerResponse page(const QString& title, const QString& body) {
    const QString html =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width\"><title>%1</title>"
                       "<style>body{font-family:sans-serif;margin:16px;color:#333}h1{font-size:20px}"
                       "li{margin:8px 0}</style></head><body><h1>%1</h1>%2</body></html>")
            .arg(escaped(title), body);
    return QHttpServerResponse("text/html; charset=utf-8", html.toUtf8());
}

QString productName(const QString& pid) {
    return DemoData::data()[QStringLiteral("products")][pid][QStringLiteral("name")].toString();
}

} // namespace

DemoSite::DemoSite() {
    int index = 0;
    for (const QString& pid : DemoData::data().value(QStringLiteral("products")).toObject().keys()) {
        pictures_.insert(pid + QStringLiteral(".jpg"), goodsPicture(index++));
    }
    const struct {
        const char* name;
        QColor colour;
        int sign;
    } icons[] = {
        {"plugin_order.png", QColor(0x4a, 0x6c, 0xb9), 0},
        {"plugin_overview.png", QColor(0xf0, 0x8c, 0x2e), 1},
        {"plugin_customer.png", QColor(0x3c, 0xa5, 0x5c), 2},
        {"plugin_agents.png", QColor(0x8e, 0x55, 0xa8), 3},
        {"plugin_stats.png", QColor(0x2f, 0x9b, 0xc1), 1},
        {"plugin_notice.png", QColor(0xd9, 0x53, 0x4f), 4},
        {"plugin_goods.png", QColor(0xe0, 0x6c, 0x9f), 5},
        {"plugin_remark.png", QColor(0x6d, 0x7b, 0x8d), 4},
        {"plugin_talvo.png", QColor(0x35, 0x4c, 0x96), 5},
        // The notice groups' pictures.
        {"notice_shop.png", QColor(0xd9, 0x53, 0x4f), 4},
        {"notice_order.png", QColor(0x3b, 0x6e, 0xc9), 0},
        {"notice_unified.png", QColor(0x3c, 0xa5, 0x5c), 1},
    };
    for (const auto& icon : icons) {
        pictures_.insert(QLatin1String(icon.name), pluginIcon(icon.colour, icon.sign));
    }
}

void DemoSite::install(QHttpServer& server) {
    server.route(QStringLiteral("/img/<arg>"), QHttpServerRequest::Method::Get, [this](const QString& name) {
        const QByteArray bytes = pictures_.value(name);
        if (bytes.isEmpty()) {
            return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
        }
        return QHttpServerResponse(
            name.endsWith(u".png") ? QByteArrayLiteral("image/png") : QByteArrayLiteral("image/jpeg"), bytes);
    });
    server.route(QStringLiteral("/app/identify"), QHttpServerRequest::Method::Get, [] {
        return page(QStringLiteral("实名认证"),
                    QStringLiteral("<p>本账号已通过实名认证。</p><p>认证主体：悦享生活旗舰店</p>"));
    });
    server.route(QStringLiteral("/demo/notice.html"), QHttpServerRequest::Method::Get, [] {
        return page(QStringLiteral("店铺公告"),
                    QStringLiteral("<ul><li>元旦假期正常发货，1月1日至3日下午4点前的订单当天发出。</li>"
                                   "<li>新品香薰蜡烛礼盒上架，前100名下单赠送火柴一盒。</li>"
                                   "<li>售后电话工作时间：每天9:00至21:00。</li></ul>"));
    });
    // A chat plugin's page: what the conversation is about, from the parameters the app adds.
    server.route(
        QStringLiteral("/demo/goods.html"), QHttpServerRequest::Method::Get,
        [](const QHttpServerRequest& request) {
            const QUrlQuery query(request.url());
            const auto value = [&](const char* key) {
                return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
            };
            QString body = QStringLiteral("<p>顾客：%1</p>").arg(escaped(value("cpin")));
            if (const QString sku = value("skuId"); !sku.isEmpty()) {
                body +=
                    QStringLiteral("<p>正在看的商品：%1 %2</p>").arg(escaped(sku), escaped(productName(sku)));
            }
            if (const QString order = value("orderId"); !order.isEmpty()) {
                body += QStringLiteral("<p>咨询的订单：%1</p>").arg(escaped(order));
            }
            return page(QStringLiteral("顾客在看"), body);
        });
}
