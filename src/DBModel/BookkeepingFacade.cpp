/*
 * Keeps one atomic, non-owning pointer, so whoever installs a facade must keep it alive.
 */
#include "DBModel/BookkeepingFacade.h"

#include <atomic>

namespace {
std::atomic<BookkeepingFacade*> installed{nullptr};
} // namespace

BookkeepingFacade* BookkeepingFacade::shared() {
    return installed.load();
}

void BookkeepingFacade::setShared(BookkeepingFacade* facade) {
    installed.store(facade);
}
