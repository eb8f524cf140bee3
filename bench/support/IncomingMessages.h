#pragma once

#include "platform/store/Store.h"

#include <QString>

#include <functional>

// The customer an incoming message comes from: the key of its user row, its pin and application.
struct IncomingPartner {
    QString key;
    QString pin;
    QString app;
};

// Stores incoming texts 1 to count ("message number <i>", server number i, from partnerOf(i)) the way
// the bookkeeping does, one transaction each, skipping one already stored; answers the seconds it took.
double storeIncoming(store::Store& store, int count, const std::function<IncomingPartner(int)>& partnerOf);

// The time a text numbered i was sent.
constexpr qint64 kIncomingBaseMs = 1'700'000'000'000;
