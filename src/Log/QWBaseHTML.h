#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A small tree of elements that writes itself as one line of XHTML 1.0
// Strict. Every text and attribute value is escaped on the way out, and
// attributes are written in the order they were first set, one blank apart.
class QWBaseHTML {
public:
    explicit QWBaseHTML(QString name);
    virtual ~QWBaseHTML() = default;
    QWBaseHTML(const QWBaseHTML&) = delete;
    QWBaseHTML& operator=(const QWBaseHTML&) = delete;

    QString name;
    // The element's own text; for inputs and drop-downs, their label.
    QString text;

    // Sets an attribute; the name is written in lower case, a name set again keeps its place.
    void setStyle(const QString& attribute, const QString& value);
    // Appends a child and answers it, for chaining.
    template <typename Element> Element* addChild(std::unique_ptr<Element> child) {
        Element* raw = child.get();
        childElements.push_back(std::move(child));
        return raw;
    }

    virtual QString createHTML() const;
    // The attributes as ` name="value"` pieces, each with its leading blank; empty when there are none.
    QString createStyle() const;
    QString createChild() const;

protected:
    std::vector<std::unique_ptr<QWBaseHTML>> childElements;
    QList<QPair<QString, QString>> styles;
};

// The page root: document type, html element, children (head, then body).
class HTML_XHTML : public QWBaseHTML {
public:
    HTML_XHTML() : QWBaseHTML(QStringLiteral("html")) {}
    static std::unique_ptr<HTML_XHTML> createXHTML() { return std::make_unique<HTML_XHTML>(); }
    QString createHTML() const override;
};

// The head: its children, then the character-set meta element.
class HTML_HEAD : public QWBaseHTML {
public:
    HTML_HEAD() : QWBaseHTML(QStringLiteral("head")) {}
    QString createHTML() const override;
};

class HTML_TITLE : public QWBaseHTML {
public:
    HTML_TITLE() : QWBaseHTML(QStringLiteral("title")) {}
};

class HTML_META : public QWBaseHTML {
public:
    HTML_META() : QWBaseHTML(QStringLiteral("meta")) {}
};

class HTML_BODY : public QWBaseHTML {
public:
    HTML_BODY() : QWBaseHTML(QStringLiteral("body")) {}
};

class HTML_DIV : public QWBaseHTML {
public:
    HTML_DIV() : QWBaseHTML(QStringLiteral("div")) {}
};

class HTML_A : public QWBaseHTML {
public:
    HTML_A() : QWBaseHTML(QStringLiteral("a")) {}
    static std::unique_ptr<HTML_A> createXHTML(const QString& href, const QString& text);
};

class HTML_IMG : public QWBaseHTML {
public:
    HTML_IMG() : QWBaseHTML(QStringLiteral("img")) {}
    static std::unique_ptr<HTML_IMG> createXHTML(const QString& src);
};

// A labelled input or drop-down.
class HTML_INPUT : public QWBaseHTML {
public:
    HTML_INPUT() : QWBaseHTML(QStringLiteral("input")) {}
    static std::unique_ptr<HTML_INPUT> createTextInputName(const QString& field, const QString& label,
                                                           const QString& value);
    static std::unique_ptr<HTML_INPUT> createCheckBoxInputName(const QString& field, const QString& label,
                                                               bool selected);
    static std::unique_ptr<HTML_INPUT> createSelectInputName(const QString& field, const QString& label,
                                                             const QStringList& options, int selected);
    QString createHTML() const override;

    bool isSelectElement = false;
    int selectedLine = -1;
    QStringList ops;
};

class HTML_Submit : public QWBaseHTML {
public:
    HTML_Submit() : QWBaseHTML(QStringLiteral("submit")) {}
    QString createHTML() const override;
};

class HTML_FORM : public QWBaseHTML {
public:
    HTML_FORM() : QWBaseHTML(QStringLiteral("form")) {}
    static std::unique_ptr<HTML_FORM> createFormWithAction(const QString& action, const QString& method);
};

class HTML_BR : public QWBaseHTML {
public:
    HTML_BR() : QWBaseHTML(QStringLiteral("br")) {}
    QString createHTML() const override { return QStringLiteral("<br />"); }
};

class HTML_HR : public QWBaseHTML {
public:
    HTML_HR() : QWBaseHTML(QStringLiteral("hr")) {}
    QString createHTML() const override { return QStringLiteral("<hr />"); }
};
