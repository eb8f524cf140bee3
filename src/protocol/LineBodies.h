#pragma once

class JsonLineValue;
class SubMessageModel;

// Reads the body of a line read in place (JsonLineReader), as the body's serialize() reads Qt's value;
// false when the body is of a kind read only from Qt's values: the line is then read with Qt.
bool readLineBody(SubMessageModel& body, const JsonLineValue& value);
