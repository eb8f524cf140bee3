// Every request kind's reading of a finished exchange, on arbitrary replies.
// The first byte picks the kind, the second the status (or a broken
// transfer), the third the content type; the rest is the body. Exactly one
// callback runs; a success is a 2xx reply; a failure's error carries the
// reply's "code" whole; a kind that judges by "code" succeeds only on its own.
#include "Utility/NSDictionary_Extend.h"
#include "platform/log/Log.h"
#include "request/HttpAccountRequests.h"
#include "request/HttpGoodsRequests.h"
#include "request/HttpPluginRequests.h"
#include "request/HttpReplyRequests.h"
#include "request/HttpSessionRequests.h"
#include "request/HttpShopRequests.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

using Make = std::shared_ptr<JVBaseRequest> (*)();

// Each entry makes a new request, so no state passes from one input to the next. The explicit base
// pointer gives every lambda the return type that Make needs to convert it to a plain function
// pointer. The position in the table is what the first byte selects, so inserting or reordering
// entries changes which kind a saved input reaches.
const Make kKinds[] = {
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpSendSmsVerifyCode>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpVerifySmsCode>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpCheckMobile>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpRegister>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpFindPwd>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpCheckRegister>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpGetProductInfo>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpGetOrderDetail>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpGetTrack>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpGetLinkInfo>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpGetRemoteMessages>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpShopPrGet>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpShopPrSet>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpShopPrSearch>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpUserGetOrderList>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpGetUserOrder>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpGetPlugin>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpGetReplysGroup>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpAddReplysGroup>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpAddReply>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpmodifyReply>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpmodifyReplyGroup>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpDeleteReply>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpDeleteReplyGroup>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpLoginToken>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpInterfaceErr>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpBugLog>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpSendFeedBack>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpLoginLog>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpGetAppVer>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpGetCustomManager>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpGetCustomService>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpGetOperateManager>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpShopGetOrderList>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpSetOrderComment>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpGetCumSeviceDetailManager>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpGetCustomServiceDetail>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpShopCmSet>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpShopSetNote>()); },
    [] { return std::shared_ptr<JVBaseRequest>(std::make_shared<HttpShopCrmGet>()); },
};

// The values lie on both sides of the success range, with 299 and 300 at its upper edge. Zero is
// no HTTP status; the entry point turns it into a transfer error.
const int kStatuses[] = {200, 201, 204, 299, 300, 302, 400, 404, 500, 0};
// Besides the usual types there is an empty one, and one in capitals with a space before the
// semicolon, so the reading of the header meets odd spellings as well.
const QByteArray kTypes[] = {"application/json",
                             "text/html; charset=utf-8",
                             "text/json",
                             "text/javascript",
                             "text/plain",
                             "",
                             "APPLICATION/JSON ; charset=x"};

// The reply's "code" when it is a whole JSON number that a double holds exactly.
std::optional<qint64> wholeCode(const QByteArray& body) {
    // A body that is not JSON, or not an object, gives an empty object here, so its code is
    // undefined and the answer is nullopt. A code written as text, such as "7", gives nullopt too.
    const QJsonValue code = QJsonDocument::fromJson(body).object().value(QStringLiteral("code"));
    if (!code.isDouble()) {
        return std::nullopt;
    }
    const double value = code.toDouble();
    // The bound is 2 to the 53rd, up to which a double holds every whole number. So 7.5 fails the
    // first test and 1e300 the second. Both must come before the cast, since converting a double
    // outside the range of qint64 is undefined.
    if (std::trunc(value) != value || std::fabs(value) > 9007199254740992.0) {
        return std::nullopt;
    }
    return qint64(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Three bytes are needed for the choices alone; an input of exactly three gives an empty body.
    if (size < 3) {
        return 0;
    }
    // The static makes this run once per process, on the first input long enough, and the empty
    // sink drops the log lines that the many replies would cause.
    static const bool quiet = [] {
        Log::setSink([](const QString&) {});
        return true;
    }();
    (void)quiet;
    // The remainder keeps every byte value inside the table, here and for the status and content
    // type below, so no input is wasted on an index out of range.
    const std::shared_ptr<JVBaseRequest> request = kKinds[data[0] % std::size(kKinds)]();
    request->setIgoreReport(true);
    HttpResponse response;
    response.status = kStatuses[data[1] % std::size(kStatuses)];
    // A broken transfer is a reply with status 0 and an error text. Its headers and body are still
    // filled in, so a request also meets a failed transfer that carries data.
    if (response.status == 0) {
        response.error = QStringLiteral("refused");
    }
    response.headers.append({"Content-Type", kTypes[data[2] % std::size(kTypes)]});
    response.body = QByteArray(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));

    // Both callbacks raise the same counter, so a request that calls neither is caught as well as
    // one that calls both or one twice.
    int calls = 0;
    bool succeeded = false;
    std::optional<RequestError> error;
    request->complete(
        response, [&](const QJsonValue&) { ++calls, succeeded = true; },
        [&](const std::optional<RequestError>& e) { ++calls, error = e; });
    // The count is read right after complete returns, so the callback has to run within that call;
    // one delivered later would count as missing.
    if (calls != 1 || (succeeded && !response.isSuccessStatus())) {
        std::abort();
    }
    const std::optional<qint64> code = wholeCode(response.body);
    // A failure may come without an error, and then nothing is checked here. An error that is
    // present needs a code above 1, and the body's own code where that is whole: {"code":7}
    // demands exactly 7, while {"code":7.5} leaves only the lower bound.
    if (error && (error->code <= 1 || (code && *code != error->code))) {
        std::abort();
    }
    // These two kinds may succeed whatever the body's code says. A new kind is held to the code
    // rule below unless it is added here.
    const bool judgesByCode =
        !dynamic_cast<HttpGetLinkInfo*>(request.get()) && !dynamic_cast<HttpLoginToken*>(request.get());
    // The code is read with the helper rather than wholeCode, so this also covers bodies for which
    // wholeCode gives nothing. The expected code is converted to a number first; toLongLong gives
    // 0 for text that is not one.
    if (succeeded && judgesByCode) {
        const QJsonObject reply = QJsonDocument::fromJson(response.body).object();
        if (getIntegerElementForKey(reply, QStringLiteral("code")) !=
            request->correctServerCode().toLongLong()) {
            std::abort();
        }
    }
    return 0;
}
