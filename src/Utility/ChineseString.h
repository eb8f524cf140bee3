#pragma once

#include <QString>

// A text with its pinyin and an id.
struct ChineseString {
    QString string;
    QString pinYin;
    qint32 ID = 0;
};
