#pragma once

class QWidget;

// The integer tag a view carries so that it can be found again among its
// parent's children (0 when none was set).
namespace ViewTag {

void set(QWidget* view, int tag);
int get(const QWidget* view);

} // namespace ViewTag
