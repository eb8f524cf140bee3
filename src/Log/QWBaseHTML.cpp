/*
 * Turns an element tree into markup by recursion: createHTML joins an element's own text with what
 * createChild collects, and createChild calls createHTML on each child, so the overrides for root,
 * head, input and submit take effect at any depth. The factories fill attributes through setStyle
 * and labels through text. Nothing is rendered or cached before createHTML runs, so later changes
 * to the tree still show. Escaping happens at output, so stored values must be raw: a text stored
 * as "&amp;" comes out as "&amp;amp;".
 */
#include "Log/QWBaseHTML.h"

namespace {

// Text and attribute values alike: &, <, > and the double quote.
QString escaped(const QString& text) {
    // Single quotes pass through unchanged, so an attribute value must stand in double quotes, as
    // createStyle writes it.
    return text.toHtmlEscaped();
}

} // namespace

QWBaseHTML::QWBaseHTML(QString name) : name(std::move(name)) {}

void QWBaseHTML::setStyle(const QString& attribute, const QString& value) {
    const QString key = attribute.toLower();
    // Here name is the stored attribute's name and hides the element's own. The reference lets the
    // assignment change the list entry: setting "href", "class", then "HREF" leaves href first,
    // with the new value.
    for (auto& [name, old] : styles) {
        if (name == key) {
            old = value;
            return;
        }
    }
    styles.append({key, value});
}

QString QWBaseHTML::createStyle() const {
    QString out;
    for (const auto& [attribute, value] : styles) {
        // Passing both values in one arg call fills the markers in a single pass, so a value that
        // itself contains "%1" is kept literally; chained calls would replace it.
        out += QStringLiteral(" %1=\"%2\"").arg(attribute, escaped(value));
    }
    return out;
}

QString QWBaseHTML::createChild() const {
    QString out;
    for (const auto& child : childElements) {
        out += child->createHTML();
    }
    return out;
}

QString QWBaseHTML::createHTML() const {
    QString inner = escaped(text);
    const QString children = createChild();
    // Text "Log" and a child giving "X" become "Log X"; with just one of the two present, no blank
    // is added.
    if (!inner.isEmpty() && !children.isEmpty()) {
        inner += u' ' + children;
    } else if (inner.isEmpty()) {
        inner = children;
    }
    return QStringLiteral("<%1%2>%3</%1>").arg(name, createStyle(), inner);
}

// The opening is fixed, so text or attributes set on the root do not appear.
QString HTML_XHTML::createHTML() const {
    return QStringLiteral("<!DOCTYPE html   PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                          "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\">") +
           createChild() + QStringLiteral("</html>");
}

QString HTML_HEAD::createHTML() const {
    return QStringLiteral("<head>") + createChild() +
           QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf8\" /></head>");
}

std::unique_ptr<HTML_A> HTML_A::createXHTML(const QString& href, const QString& text) {
    auto a = std::make_unique<HTML_A>();
    a->setStyle(QStringLiteral("href"), href);
    a->text = text;
    return a;
}

std::unique_ptr<HTML_IMG> HTML_IMG::createXHTML(const QString& src) {
    auto img = std::make_unique<HTML_IMG>();
    img->setStyle(QStringLiteral("src"), src);
    return img;
}

std::unique_ptr<HTML_FORM> HTML_FORM::createFormWithAction(const QString& action, const QString& method) {
    auto form = std::make_unique<HTML_FORM>();
    form->setStyle(QStringLiteral("action"), action);
    form->setStyle(QStringLiteral("method"), method);
    return form;
}

std::unique_ptr<HTML_INPUT> HTML_INPUT::createTextInputName(const QString& field, const QString& label,
                                                            const QString& value) {
    auto input = std::make_unique<HTML_INPUT>();
    input->setStyle(QStringLiteral("name"), field);
    input->setStyle(QStringLiteral("type"), QStringLiteral("text"));
    input->setStyle(QStringLiteral("value"), value);
    input->text = label;
    return input;
}

std::unique_ptr<HTML_INPUT> HTML_INPUT::createCheckBoxInputName(const QString& field, const QString& label,
                                                                bool selected) {
    auto input = std::make_unique<HTML_INPUT>();
    input->setStyle(QStringLiteral("name"), field);
    input->setStyle(QStringLiteral("type"), QStringLiteral("checkbox"));
    if (selected) {
        // The attribute's mere presence ticks the box, so an unselected one must leave it out
        // altogether.
        input->setStyle(QStringLiteral("checked"), QStringLiteral("checked"));
    }
    input->text = label;
    return input;
}

std::unique_ptr<HTML_INPUT> HTML_INPUT::createSelectInputName(const QString& field, const QString& label,
                                                              const QStringList& options, int selected) {
    auto input = std::make_unique<HTML_INPUT>();
    input->setStyle(QStringLiteral("name"), field);
    input->setStyle(QStringLiteral("type"), QStringLiteral("checkbox"));
    // Replaces the element name "input" with the field name, which the drop-down branch of
    // createHTML writes as the select's name.
    input->name = field;
    input->text = label;
    input->isSelectElement = true;
    input->ops = options;
    input->selectedLine = selected;
    return input;
}

QString HTML_INPUT::createHTML() const {
    if (isSelectElement) {
        QString options;
        // An index outside the list, such as the default -1, marks no option as selected.
        for (int i = 0; i < ops.size(); ++i) {
            const QString option = escaped(ops[i]);
            options +=
                i == selectedLine
                    ? QStringLiteral("<option value=\"%1\" selected=\"selected\">%1</option>").arg(option)
                    : QStringLiteral("<option value=\"%1\">%1</option>").arg(option);
        }
        return QStringLiteral("%1:<select name=\"%2\">%3</select>")
            .arg(escaped(text), escaped(name), options);
    }
    // Without a label the colon is dropped too.
    if (!text.isEmpty()) {
        return QStringLiteral("%1:<input%2 /><br />").arg(escaped(text), createStyle());
    }
    return QStringLiteral("<input%1 /><br />").arg(createStyle());
}

QString HTML_Submit::createHTML() const {
    return QStringLiteral("<input type=\"submit\" value=\"提交\" />");
}
