#pragma once

#include <QString>

// The error a failed HTTP service call hands its caller when the reply carried
// a "code" above 1: domain "qw", that code, and the reply's "msg".
struct RequestError {
    QString domain;
    int code = 0;
    QString localizedDescription;
};
