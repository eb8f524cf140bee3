#pragma once

#include <QString>

#include <optional>

// HTML-entity and URI-component codec.
class URICode {
public:
    // Space, double quote, ampersand, less-than and greater-than become named entities.
    static QString escapeHTML(const QString& text);
    // Reads those five entities back and a few numeric ones; anything else is copied unchanged.
    static QString unescapeHTML(const QString& text);
    // Escapes everything but ASCII letters, digits, "-", ".", "_" and "~".
    static QString escapeURIComponent(const QString& text);
    // Replaces every "%" and two hex digits (other "%" signs stay); nothing when the bytes are not UTF-8.
    static std::optional<QString> unescapeURIComponent(const QString& text);
};
