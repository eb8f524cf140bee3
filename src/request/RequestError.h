#pragma once

#include <QString>

// The error a failed HTTP service call hands its caller when the reply carried
// a "code" above 1: domain "qw", that code, and the reply's "msg". The code
// keeps all 64 bits the reply may carry: narrowed, a code no caller knows
// could come out as one it does.
struct RequestError {
    QString domain;
    qint64 code = 0;
    QString localizedDescription;
};
