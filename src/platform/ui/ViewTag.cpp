/*
 * Stores the tag as a dynamic property of the widget; an unset property converts to 0.
 */
#include "platform/ui/ViewTag.h"

#include <QVariant>
#include <QWidget>

namespace ViewTag {

namespace {
constexpr const char* kProperty = "qw_tag";
}

void set(QWidget* view, int tag) {
    view->setProperty(kProperty, tag);
}

int get(const QWidget* view) {
    return view->property(kProperty).toInt();
}

} // namespace ViewTag
