/*
 * Checks how the shared drop-down menu, the empty-list cell and the picture label behave, through
 * their state and not by saved pictures. The menu tests share a fixture that lays one menu over
 * the window; they toggle it with showAnimation() and advance the clock by one slide before
 * reading the final state. Clicks go through Person, and Directory stands in as the delegate that
 * records what was chosen. The last two tests need only the plain window.
 */
#include "platform/ui/FaceTextLabel.h"
#include "platform/ui/ImageView.h"
#include "view/DWPOPView.h"
#include "view/EmptyListCell.h"
#include "view/MenuCell.h"
#include "view/MenuView.h"

#include "Person.h"
#include "UiTestFixture.h"

#include <QLabel>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

namespace {

using testsupport::Person;

class Directory : public QObject, public DWPOPViewDelegate {
public:
    QList<QString> chosen;
    QStringList events;
    // The word class is needed in the parameter: inside this type the method's name hides the view
    // type of the same name.
    void DWPOPView(class DWPOPView* view, const GroupItem& item) override {
        // is_show() is true while the menu is folded away, hence the pairing with closed.
        events << (view->is_show() ? "closed" : "open");
        chosen.append(item.groupName);
    }
};

class DWPOPViewTest : public UiTestFixture {
protected:
    void SetUp() override {
        UiTestFixture::SetUp();
        pop = new DWPOPView(window.get());
        // Covers the whole window, so the area around the panel can be clicked as well.
        pop->setGeometry(window->rect());
    }
    DWPOPView* pop = nullptr;
};

TEST_F(DWPOPViewTest, DimmingStaysAwayUntilTheMenuOpens) {
    // Made before its window shows, as a screen makes it while it loads.
    auto hidden = std::make_unique<Window>();
    auto* early = new DWPOPView(hidden.get());
    early->setGeometry(hidden->rect());
    hidden->show();
    EXPECT_FALSE(early->isVisible());
    const QImage shot = hidden->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::white)) << "no dimming";
    early->showAnimation();
    EXPECT_TRUE(early->isVisible());
    EXPECT_FALSE(pop->isVisible()) << "made on a shown window";
}

TEST_F(DWPOPViewTest, ToggleOpensThenClosesAfterEachSlide) {
    // True means folded away, so the value reads as whether the next toggle will open the menu.
    EXPECT_TRUE(pop->is_show());
    pop->showAnimation();
    EXPECT_TRUE(pop->isVisible());
    // The final place is set at once: x is 135 / 2, rounded down to 67, and y is 64. Only the
    // state waits for the clock.
    EXPECT_EQ(pop->menuView()->geometry(), QRect((375 - 240) / 2, 64, 240, 128));
    EXPECT_TRUE(pop->is_show()) << "the state changes when the slide completes";
    clock.advance(DWPOPView::kSlideMs);
    EXPECT_FALSE(pop->is_show());
    pop->showAnimation();
    EXPECT_TRUE(pop->isVisible());
    // Folding away puts the panel at -192, wholly above the window, yet the view stays visible
    // until the slide is over.
    EXPECT_EQ(pop->menuView()->y(), -64 - 128);
    clock.advance(DWPOPView::kSlideMs);
    EXPECT_TRUE(pop->is_show());
    EXPECT_FALSE(pop->isVisible());
}

GroupItem group(qint64 id, const QString& name) {
    GroupItem item;
    item.groupId = id;
    item.groupName = name;
    return item;
}

TEST_F(DWPOPViewTest, FillingReplacesTheItems) {
    const QList<GroupItem> groups{group(1, QStringLiteral("全部")), group(2, QStringLiteral("售前组"))};
    pop->fillWithObject(groups);
    // Filled twice on purpose: if the items were appended, the table would hold 4 rows and not 2.
    pop->fillWithObject(groups);
    TableView* table = pop->menuView()->tableView;
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    auto* cell = static_cast<MenuCell*>(table->cellForRowAtIndexPath({0, 1}));
    EXPECT_EQ(cell->showLab->text(), QStringLiteral("售前组"));
    EXPECT_EQ(cell->height(), 44);
    pop->fillWithObject({});
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
}

TEST_F(DWPOPViewTest, ChoosingARowClosesTheMenuThenTellsTheDelegate) {
    Directory directory;
    pop->setDelegate(&directory);
    pop->fillWithObject({group(1, QStringLiteral("全部")), group(20, QStringLiteral("售后组"))});
    pop->showAnimation();
    clock.advance(DWPOPView::kSlideMs);
    TableViewCell* row = pop->menuView()->tableView->cellForRowAtIndexPath({0, 1});
    Person::clickOn(row, QPoint(100, 20));
    // The delegate has its answer as soon as the click returns, before the clock has moved and the
    // slide has ended.
    EXPECT_EQ(directory.chosen, QList<QString>{QStringLiteral("售后组")});
    EXPECT_EQ(pop->menuView()->y(), -64 - 128) << "the menu is folding away";
    clock.advance(DWPOPView::kSlideMs);
    EXPECT_FALSE(pop->isVisible());

    // An object that does not answer the delegate operation is never called.
    QObject stranger;
    pop->setDelegate(&stranger);
    pop->showAnimation();
    clock.advance(DWPOPView::kSlideMs);
    Person::clickOn(pop->menuView()->tableView->cellForRowAtIndexPath({0, 0}), QPoint(100, 20));
    // Still one entry, so the replaced delegate no longer hears of choices either.
    EXPECT_EQ(directory.chosen.size(), 1);
}

TEST_F(DWPOPViewTest, TapOnTheDimmedAreaTogglesOnlyWhenAsked) {
    pop->showAnimation();
    clock.advance(DWPOPView::kSlideMs);
    // The point lies on the dimming: the panel starts at x 67 and ends above y 192. Until
    // addTapGester() is called, such a tap leaves the menu open.
    Person::clickOn(pop, QPoint(20, 500));
    clock.advance(DWPOPView::kSlideMs);
    EXPECT_FALSE(pop->is_show());
    pop->addTapGester();
    Person::clickOn(pop, QPoint(20, 500));
    clock.advance(DWPOPView::kSlideMs);
    EXPECT_TRUE(pop->is_show());
}

TEST_F(UiTestFixture, EmptyListCellShowsOnlyItsTip) {
    TableView table(window.get());
    table.setGeometry(window->rect());
    table.registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell; });
    table.show();
    auto* cell =
        static_cast<EmptyListCell*>(table.dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
    ASSERT_NE(cell, nullptr);
    cell->tipLabel->setText(QStringLiteral("暂无任何消息"));
    cell->setParent(&table);
    cell->resize(375, 100);
    // setParent() hides a widget in Qt, so the cell has to be shown again, and isVisible() also
    // needs the table above it to be shown.
    cell->show();
    EXPECT_TRUE(cell->tipLabel->isVisible());
    EXPECT_FALSE(cell->imgIcon->isVisible());
    // The icon does have its picture loaded; it is hidden, not missing.
    EXPECT_FALSE(cell->imgIcon->image().isNull());
    delete cell;
}

TEST_F(UiTestFixture, DisplayedTextFindsItsPicturesInTheBundle) {
    QTextDocument text;
    QTextCursor cursor(&text);
    cursor.insertText(QStringLiteral("看看这个"));
    QTextImageFormat face;
    // A bare file name without a folder, so the label itself has to find the picture when the
    // document asks for it.
    face.setName(QStringLiteral("qw_goods2.png"));
    face.setWidth(16);
    face.setHeight(16);
    cursor.insertImage(face);
    FaceTextLabel label(window.get());
    label.setAttributedText(text);
    // An inserted picture takes up one character, U+FFFC, so the four characters of text become
    // five.
    EXPECT_EQ(label.toPlainText(), QStringLiteral("看看这个") + QChar(QChar::ObjectReplacementCharacter));
    const QVariant picture =
        label.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("qw_goods2.png")));
    EXPECT_FALSE(picture.isNull());
    EXPECT_GT(label.heightForWidth(200), 0);
}

} // namespace
