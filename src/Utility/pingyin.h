#pragma once

// The pinyin initial (lower case) of one UTF-16 unit from U+4E00 to U+9FA5;
// any other unit gives its low eight bits, so ASCII comes back unchanged.
// One range test and one table read, no allocation.
char pinyinFirstLetter(char16_t unit);
