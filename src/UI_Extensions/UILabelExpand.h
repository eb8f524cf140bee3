#pragma once

class QLabel;

// Text measurements of a label in its own font, word-wrapped.
namespace UILabelExpand {

// The width of the text within the label's height.
float optimumWidth(const QLabel* label);
// The height of the text within the label's width.
float optimumHeight(const QLabel* label);
// The height of n lines of the label's font within its width.
double heightForLines(const QLabel* label, int lines);
// heightForLines with the label's number of lines (its "numberOfLines" property, 1 by default).
double optimunHeightForLines(const QLabel* label);

} // namespace UILabelExpand
