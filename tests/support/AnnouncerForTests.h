#pragma once

#include "LogicManager/Session.h"

// What the session side announces, said by a test: the screens' answer to a lost and regained link or a
// stored change is checked without running the whole sign-in each time.
struct AnnouncerForTests {
    static void offlineChanged(bool off) {
        emit Session::announcer().offlineChanged(off, SessionAnnouncer::tag());
    }
    static void pluginsChanged() { emit Session::announcer().pluginsChanged(SessionAnnouncer::tag()); }
    static void orgTreeStored() { emit Session::announcer().orgTreeStored(SessionAnnouncer::tag()); }
    static void selfStatusChanged() { emit Session::announcer().selfStatusChanged(SessionAnnouncer::tag()); }
};
