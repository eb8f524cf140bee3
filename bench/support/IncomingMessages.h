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

// Stores incoming texts first to first + count - 1 ("message number <i>", server number i, from
// partnerOf(i)) the way the bookkeeping does, one transaction each, skipping one already stored;
// answers the seconds it took.
double storeIncoming(store::Store& store, int count, const std::function<IncomingPartner(int)>& partnerOf,
                     int first = 1);

// Gives the partner a history of rows messages already stored, in one save: mostly incoming
// messages (server numbers from 1 000 000 up), with own rows before their "ack" (number 0) and
// goods cards among them.
void fillHistory(store::Store& store, const IncomingPartner& partner, int rows);

// The time a text numbered i was sent.
constexpr qint64 kIncomingBaseMs = 1'700'000'000'000;
