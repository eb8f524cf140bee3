/*
 * Compares the text that page elements write with exact golden strings, so a changed blank, quote
 * or attribute order fails. The first test walks a table: each row builds one element, by a
 * factory function or by filling a new one, and calls createHTML on it. The second builds a whole
 * page as a tree of elements and writes it from the root.
 */
#include "Log/QWBaseHTML.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Case {
    const char* what;
    // A function and not a finished element: the table is filled from an initializer list, which
    // copies its entries, and a unique_ptr cannot be copied.
    std::function<std::unique_ptr<QWBaseHTML>()> make;
    QString expected;
};

// Makes a T, lets fill change it through its own type, and hands it on as the base type the table
// needs. T has to be named at the call, as it cannot be deduced from a lambda.
template <class T> std::unique_ptr<QWBaseHTML> with(std::function<void(T&)> fill) {
    auto element = std::make_unique<T>();
    fill(*element);
    return element;
}

} // namespace

TEST(PageBuilderTest, EachElementWritesItsGoldenText) {
    // Elements with nothing inside still differ in how they end: a division, a form and a picture
    // get a closing tag, while a break, a rule and an input close themselves.
    const QList<Case> cases{
        {"empty division", [] { return std::make_unique<HTML_DIV>(); }, QStringLiteral("<div></div>")},
        {"division with text",
         [] { return with<HTML_DIV>([](HTML_DIV& d) { d.text = QStringLiteral("hi"); }); },
         QStringLiteral("<div>hi</div>")},
        {"text then children, one blank apart",
         [] {
             // The blank stands between the text and the first child; there is none between the
             // two children, and none when the text or the children are missing.
             return with<HTML_DIV>([](HTML_DIV& d) {
                 d.text = QStringLiteral("a");
                 d.addChild(std::make_unique<HTML_BR>());
                 d.addChild(std::make_unique<HTML_HR>());
             });
         },
         QStringLiteral("<div>a <br /><hr /></div>")},
        {"children only",
         [] { return with<HTML_BODY>([](HTML_BODY& b) { b.addChild(std::make_unique<HTML_DIV>()); }); },
         QStringLiteral("<body><div></div></body>")},
        {"link", [] { return HTML_A::createXHTML(QStringLiteral("/x?a=1&b=2"), QStringLiteral("log")); },
         QStringLiteral("<a href=\"/x?a=1&amp;b=2\">log</a>")},
        {"picture", [] { return HTML_IMG::createXHTML(QStringLiteral("/p.png")); },
         QStringLiteral("<img src=\"/p.png\"></img>")},
        {"title", [] { return with<HTML_TITLE>([](HTML_TITLE& t) { t.text = QStringLiteral("title"); }); },
         QStringLiteral("<title>title</title>")},
        {"form: attributes in the order set, one blank apart",
         [] {
             return HTML_FORM::createFormWithAction(QStringLiteral("/dynamic_debug"), QStringLiteral("get"));
         },
         QStringLiteral("<form action=\"/dynamic_debug\" method=\"get\"></form>")},
        {"attribute names in lower case, values kept",
         [] {
             // "STYLE" is written as "style", while "Color:Red" keeps its capitals.
             return with<HTML_DIV>(
                 [](HTML_DIV& d) { d.setStyle(QStringLiteral("STYLE"), QStringLiteral("Color:Red")); });
         },
         QStringLiteral("<div style=\"Color:Red\"></div>")},
        {"an attribute set again keeps its place",
         [] {
             return with<HTML_DIV>([](HTML_DIV& d) {
                 d.setStyle(QStringLiteral("a"), QStringLiteral("1"));
                 d.setStyle(QStringLiteral("b"), QStringLiteral("2"));
                 // The name is compared in lower case: "A" finds the "a" set first and replaces
                 // its 1 by 3, so "a" still comes before "b" and is not written twice.
                 d.setStyle(QStringLiteral("A"), QStringLiteral("3"));
             });
         },
         QStringLiteral("<div a=\"3\" b=\"2\"></div>")},
        {"labelled text input",
         [] {
             // The second argument is the label, written with a colon before the input; the next
             // row passes a null label, and then the colon goes too.
             return HTML_INPUT::createTextInputName(QStringLiteral("search"), QStringLiteral("search"),
                                                    QStringLiteral("x"));
         },
         QStringLiteral("search:<input name=\"search\" type=\"text\" value=\"x\" /><br />")},
        {"unlabelled text input",
         [] { return HTML_INPUT::createTextInputName(QStringLiteral("f"), QString(), QStringLiteral("v")); },
         QStringLiteral("<input name=\"f\" type=\"text\" value=\"v\" /><br />")},
        {"checked box",
         [] {
             // The state is told by the attribute being there at all: the unchecked box below has
             // no "checked", not one with another value.
             return HTML_INPUT::createCheckBoxInputName(QStringLiteral("localServer"),
                                                        QStringLiteral("localServer"), true);
         },
         QStringLiteral(
             "localServer:<input name=\"localServer\" type=\"checkbox\" checked=\"checked\" /><br />")},
        {"unchecked box",
         [] { return HTML_INPUT::createCheckBoxInputName(QStringLiteral("c"), QStringLiteral("c"), false); },
         QStringLiteral("c:<input name=\"c\" type=\"checkbox\" /><br />")},
        {"drop-down, second option selected, no line break",
         [] {
             // The selection counts from 0, so 1 marks "trace". The text inputs and check boxes
             // end in a line break, this does not.
             return HTML_INPUT::createSelectInputName(QStringLiteral("level"), QStringLiteral("日志等级"),
                                                      {QStringLiteral("all"), QStringLiteral("trace")}, 1);
         },
         QStringLiteral("日志等级:<select name=\"level\"><option value=\"all\">all</option>"
                        "<option value=\"trace\" selected=\"selected\">trace</option></select>")},
        {"drop-down with the selection out of range",
         [] {
             // Index 5 in a list of one option marks nothing; the options are still written in
             // full.
             return HTML_INPUT::createSelectInputName(QStringLiteral("l"), QStringLiteral("l"),
                                                      {QStringLiteral("a")}, 5);
         },
         QStringLiteral("l:<select name=\"l\"><option value=\"a\">a</option></select>")},
        {"submit", [] { return std::make_unique<HTML_Submit>(); },
         QStringLiteral("<input type=\"submit\" value=\"提交\" />")},
        {"texts are escaped",
         [] { return with<HTML_DIV>([](HTML_DIV& d) { d.text = QStringLiteral("<script>&\"x\""); }); },
         QStringLiteral("<div>&lt;script&gt;&amp;&quot;x&quot;</div>")},
        {"attribute values are escaped",
         [] {
             // Left as it is, this value would end the attribute and the input tag and start a
             // bold element; each of its quotes and angle brackets has to become an entity.
             return HTML_INPUT::createTextInputName(QStringLiteral("s"), QString(), QStringLiteral("\"><b>"));
         },
         QStringLiteral("<input name=\"s\" type=\"text\" value=\"&quot;&gt;&lt;b&gt;\" /><br />")},
    };
    // An element lives for one comparison. EXPECT and not ASSERT, so that one wrong row does not
    // hide the rows after it; the row's name tells which it was.
    for (const Case& c : cases) {
        EXPECT_EQ(c.make()->createHTML(), c.expected) << c.what;
    }
}

TEST(PageBuilderTest, PageRootWritesDocumentTypeNamespaceHeadAndBody) {
    auto root = HTML_XHTML::createXHTML();
    // The parent takes the child over and returns a plain pointer to it in its own type, so the
    // page can be built further from there. The pointer is good as long as root lives.
    auto* head = root->addChild(std::make_unique<HTML_HEAD>());
    // The text is set after the title has joined the tree: the page is put together when
    // createHTML is called, not when a child is added.
    head->addChild(std::make_unique<HTML_TITLE>())->text = QStringLiteral("title");
    root->addChild(std::make_unique<HTML_BODY>());
    // The test adds no content type element: the head writes it by itself, after its own children,
    // which is why it follows the title.
    EXPECT_EQ(root->createHTML(),
              QStringLiteral("<!DOCTYPE html   PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                             "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"
                             "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>title</title>"
                             "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf8\" /></head>"
                             "<body></body></html>"));
}
