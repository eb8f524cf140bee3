/*
 * Checks helpers for view geometry, layer looks, device classes, pictures and text fields by
 * calling them and comparing the frames, pixels or text that result. Tests on UiTestFixture parent
 * their widgets to its window, and some expected numbers follow from that window's width. solid()
 * makes one-colour pictures whose sizes and pixels can be worked out by hand. The combo box tests
 * use History as both data source and delegate, so one object holds what the field reads and what
 * it reports.
 */
#include "UI_Extensions/QwHeadImageView.h"
#include "UI_Extensions/TGTextFieldComboBoxView.h"
#include "UI_Extensions/UIDeviceResolutions.h"
#include "UI_Extensions/UIImageQWCategory.h"
#include "UI_Extensions/UIImageViewLoading.h"
#include "UI_Extensions/UIViewExpand.h"
#include "UI_Extensions/sampleTextField.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ViewLayer.h"

#include "Person.h"
#include "UiTestFixture.h"

#include <QTest>
#include <QToolButton>

namespace {

using testsupport::Person;

using namespace UIImageQWCategory;

using ViewHelpersTest = UiTestFixture;

// The whole rectangle is compared after the setters, so one that disturbed another edge would show
// up. 15.4 lands on pixel 15, as it would whether the fraction is cut or rounded.
TEST_F(ViewHelpersTest, FrameSettersKeepTheRestOfTheFrame) {
    QWidget view(window.get());
    view.setGeometry(10, 20, 300, 40);
    UIViewExpand::setOrginX(&view, 15.4f);
    EXPECT_EQ(view.geometry(), QRect(15, 20, 300, 40));
    UIViewExpand::setWidth(&view, 100);
    EXPECT_EQ(view.geometry(), QRect(15, 20, 100, 40));
    UIViewExpand::setOrginY(&view, 5);
    UIViewExpand::setHeight(&view, 30);
    EXPECT_EQ(view.geometry(), QRect(15, 5, 100, 30));
    // The lower edge in the parent's coordinates, not a limit on the height: y 5 plus height 30
    // gives 35.
    EXPECT_EQ(UIViewExpand::maxHeight(&view), 35);
    UIViewExpand::setCenterX(&view, 100);
    EXPECT_EQ(view.x(), 50);
}

TEST_F(ViewHelpersTest, LayoutsFor320PointsAdaptToTheWindow) {
    QWidget view(window.get());
    view.setGeometry(10, 0, 300, 40);
    // The window is 375 wide, 55 more than 320, and the width takes up that surplus: 300 + 55 =
    // 355.
    UIViewExpand::setAdjustWidth(&view);
    EXPECT_EQ(view.width(), 355);
    // Back to the starting frame, since the next helper adds the same 55 to x instead: 10 + 55 =
    // 65.
    view.setGeometry(10, 0, 300, 40);
    UIViewExpand::setAdjustX(&view);
    EXPECT_EQ(view.x(), 65);
}

TEST_F(ViewHelpersTest, LayerLooks) {
    QWidget view(window.get());
    view.resize(40, 40);
    UIViewExpand::showLayer(&view);
    ViewLayer layer = ViewLayer::of(&view);
    EXPECT_DOUBLE_EQ(layer.cornerRadius, 3);
    EXPECT_DOUBLE_EQ(layer.borderWidth, 0.6);
    EXPECT_TRUE(layer.masksToBounds);
    // A plain QWidget has an empty mask, so a region here shows that the widget itself is clipped.
    EXPECT_FALSE(view.mask().isEmpty());

    QWidget flat(window.get());
    UIViewExpand::showLayerNotCorner(&flat);
    layer = ViewLayer::of(&flat);
    EXPECT_DOUBLE_EQ(layer.borderWidth, 0.3);
    EXPECT_DOUBLE_EQ(layer.cornerRadius, 0);
    EXPECT_FALSE(layer.masksToBounds);

    UIViewExpand::showCircle(&view);
    EXPECT_DOUBLE_EQ(ViewLayer::of(&view).cornerRadius, 20);
}

// Height alone does not decide the class: 480 gives 1 at scale 1 and 2 at scale 2. A scale of 0
// falls to the low-scale class, so 700 gives 1, and 1024 off the phone gives 10 where scale 2
// gives 11.
TEST(DeviceTest, ResolutionClasses) {
    struct Case {
        bool phone;
        double height;
        double scale;
        unsigned expected;
    };
    for (const Case& c : {Case{true, 667, 2, 4}, Case{true, 568, 2, 3}, Case{true, 812, 3, 0},
                          Case{true, 480, 1, 1}, Case{true, 736, 3, 5}, Case{true, 480, 2, 2},
                          Case{true, 700, 0, 1}, Case{false, 1024, 2, 11}, Case{false, 1024, 0, 10}}) {
        EXPECT_EQ(UIDeviceResolutions::resolutionFor(c.phone, c.height, c.scale), c.expected)
            << c.height << "x" << c.scale;
    }
    EXPECT_EQ(UIDeviceResolutions::currentResolution(), 4u);
    EXPECT_EQ(UIDeviceResolutions::deviceName("iPhone7,2"), "iPhone 6");
    EXPECT_EQ(UIDeviceResolutions::deviceName("iPad2,6"), "iPad Mini");
    EXPECT_EQ(UIDeviceResolutions::deviceName("x86_64"), "Simulator");
    EXPECT_TRUE(UIDeviceResolutions::deviceName("iPhone10,3").isEmpty());
}

// The fill is needed because a QImage made from a size and a format starts with undefined pixels.
QImage solid(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// The flag counts when a picture is assigned, not when it is painted: red assigned under it
// becomes grey and stays so until a picture is assigned again with the flag cleared.
TEST_F(ViewHelpersTest, HeadImageShowsGreyOnlyForImagesAssignedWhileFlagged) {
    QwHeadImageView head(window.get());
    EXPECT_FALSE(head.needShowGrayImage());
    head.setNeedShowGrayImage(true);
    head.setImage(solid({10, 10}, Qt::red));
    EXPECT_TRUE(head.image().isGrayscale());
    head.setNeedShowGrayImage(false);
    EXPECT_TRUE(head.image().isGrayscale()) << "clearing the flag does not redraw";
    head.setImage(solid({10, 10}, Qt::red));
    EXPECT_EQ(head.image().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(QwHeadImageView::getGrayImage(QImage()).isNull());
}

// None of these addresses can be loaded, so what stays in the view is the placeholder, and that
// tells which default each helper chose.
TEST_F(ViewHelpersTest, AddressLoadingShowsTheKindsPlaceholder) {
    ImageView view(window.get());
    UIImageViewLoading::setHeadImgWithStr(&view, QString());
    // Two null QImages compare equal, so without this check a missing bundle picture would let the
    // next comparison pass.
    EXPECT_FALSE(view.image().isNull());
    EXPECT_EQ(view.image(), Bundle::imageNamed("user_Online150"));
    UIImageViewLoading::setOtherHeadImgWithStr(&view, QStringLiteral("not an address"));
    EXPECT_EQ(view.image(), Bundle::imageNamed("user_online115"));
    UIImageViewLoading::setImageWithString(&view, QStringLiteral("ftp://host.example/a.png"));
    EXPECT_EQ(view.image(), Bundle::imageNamed("qw_goods2"));
    UIImageViewLoading::setImageWithString(&view, QString(), QStringLiteral("pic_nonews01"));
    EXPECT_EQ(view.image(), Bundle::imageNamed("pic_nonews01"));
}

TEST(ImageHelpersTest, PhotographScalesTheShorterSide) {
    // The shorter side is brought to 200 and the longer follows: 2000 to 200 is a tenth, so 3000
    // becomes 300.
    EXPECT_EQ(photographImage(solid({3000, 2000}, Qt::red), 200).size(), QSize(300, 200));
    EXPECT_EQ(photographImage(solid({2000, 3000}, Qt::red), 200).size(), QSize(200, 300));
    EXPECT_EQ(photographImage(solid({100, 50}, Qt::red), 200).size(), QSize(100, 50)) << "never enlarged";
    EXPECT_TRUE(photographImage(QImage(), 200).isNull());
    // Here the size is a box to fit inside, so the longer side decides: 1000 to 200 is a fifth,
    // and 500 becomes 100.
    EXPECT_EQ(scaledCopyOfSize({200, 200}, solid({1000, 500}, Qt::red)).size(), QSize(200, 100));
    EXPECT_EQ(scaledCopyOfSize({200, 200}, solid({500, 1000}, Qt::red)).size(), QSize(100, 200));
}

TEST(ImageHelpersTest, TurnedPhotographComesOutUpright) {
    // A bitmap whose top-left corner is red, taken with the phone turned (orientation right).
    QImage raw = solid({40, 20}, Qt::white);
    raw.setPixelColor(0, 0, Qt::red);
    // A quarter turn clockwise swaps width and height and takes the bitmap's (0, 0) to the end of
    // the first row, (19, 0). The box of 1000 does not enlarge the picture.
    const QImage upright = scaledCopyOfSize({1000, 1000}, raw, ImageOrientation::Right);
    ASSERT_EQ(upright.size(), QSize(20, 40));
    EXPECT_EQ(upright.pixelColor(19, 0), QColor(Qt::red)) << "the bitmap's top left is seen at the top right";
    EXPECT_EQ(scaledCopyOfSize({10, 10}, raw, ImageOrientation::Left).size(), QSize(5, 10));
}

TEST(ImageHelpersTest, CroppingAndMerging) {
    const QImage wide = solid({200, 100}, Qt::blue);
    // The result covers the box, so that a crop leaves no gap: the shorter side goes from 100 to
    // 50, and 200 becomes 100.
    EXPECT_EQ(calculateNewSizeForCroppingBox(wide, {50, 50}), QSizeF(100, 50));
    EXPECT_EQ(calculateNewSizeForCroppingBox(solid({100, 200}, Qt::blue), {50, 50}), QSizeF(50, 100));
    EXPECT_EQ(cropCenterAndScaleImageToSize(wide, {50, 50}).size(), QSize(50, 50));
    // The rectangle turns with the picture: x takes the old y, 20, y becomes 200 - 10 - 30 = 160,
    // and width and height swap.
    EXPECT_EQ(convertCropRect({10, 20, 30, 40}, {200, 100}, ImageOrientation::Right),
              QRectF(20, 160, 40, 30));
    EXPECT_EQ(convertCropRect({10, 20, 30, 40}, {200, 100}, ImageOrientation::Up), QRectF(10, 20, 30, 40));

    EXPECT_TRUE(mergeImages({}, QImage()).isNull());
    // The width is that of the widest picture, 20, and the height the sum, 5 + 5 = 10. Pictures
    // stack from the bottom up, so green fills rows 0 to 4, and red lies in rows 5 to 9 with white
    // where it does not reach.
    const QImage merged =
        mergeImages({solid({10, 5}, Qt::red), solid({20, 5}, Qt::green)}, solid({2, 2}, Qt::black));
    ASSERT_EQ(merged.size(), QSize(20, 10));
    EXPECT_EQ(merged.pixelColor(5, 3), QColor(Qt::green)) << "the second image sits above the first";
    EXPECT_EQ(merged.pixelColor(5, 7), QColor(Qt::red));
    EXPECT_EQ(merged.pixelColor(15, 7), QColor(Qt::white));
    EXPECT_EQ(merged.pixelColor(0, 9), QColor(Qt::black)) << "the logo sits at the bottom left";
    EXPECT_TRUE(placeholderForSize({10, 10}).isNull());
}

TEST(ImageHelpersTest, BlurSaturationAndTint) {
    QImage image = solid({20, 20}, Qt::red);
    const QImage grey = applyBlurWithRadius(image, 0, QColor(), 0);
    ASSERT_FALSE(grey.isNull());
    const QColor c = grey.pixelColor(10, 10);
    EXPECT_EQ(c.red(), c.green());
    EXPECT_EQ(c.green(), c.blue());
    EXPECT_NEAR(c.red(), 54, 2) << "the red weight of the luminance";

    // White differs from red in green and blue. Saturation 1 keeps the colours, so green falling
    // at the centre and rising beside it is the work of the blur.
    image.setPixelColor(10, 10, Qt::white);
    const QImage blurred = applyBlurWithRadius(image, 3, QColor(), 1);
    EXPECT_LT(blurred.pixelColor(10, 10).green(), 255);
    EXPECT_GT(blurred.pixelColor(11, 10).green(), 0);

    const QImage tinted = applyBlurWithRadius(image, 0, QColor(0, 0, 255, 255), 1);
    EXPECT_EQ(tinted.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_TRUE(applyBlurWithRadius(QImage(), 3, QColor(), 1).isNull());
}

using TextFieldTest = UiTestFixture;

TEST_F(TextFieldTest, ClearButtonCanSitFurtherLeft) {
    sampleTextField field(window.get());
    field.setGeometry(20, 100, 300, 40);
    field.show();
    typeText(&field, QStringLiteral("zhangsan"));
    EXPECT_TRUE(field.clearButton()->isVisible());
    // QRect::right() is x + width - 1, hence the added one: the edge is at 295 here and at 270
    // with the offset.
    EXPECT_EQ(field.clearButton()->geometry().right() + 1, 300 - 5);
    field.setOffsetClear(true);
    EXPECT_EQ(field.clearButton()->geometry().right() + 1, 300 - 30);
    Person::clickOn(field.clearButton());
    EXPECT_TRUE(field.text().isEmpty());
}

class History : public TGTextFieldComboBoxViewDataSource, public TGTextFieldComboBoxViewDelegate {
public:
    QStringList rows{"alice", "bob", "carol"};
    QList<int> chosen;
    int numberOfRowsInComboBoxView(TGTextFieldComboBoxView*) override {
        return static_cast<int>(rows.size());
    }
    QString comboBoxView(TGTextFieldComboBoxView*, int index) override { return rows.value(index); }
    void selectedAtIndex(int index, TGTextFieldComboBoxView*) override { chosen.append(index); }
    // The row is gone before true is returned, so a field that reads the source again gets the
    // shorter list. removeAt needs an index that exists, unlike value() above.
    bool deleteAtIndex(int index, TGTextFieldComboBoxView*) override {
        rows.removeAt(index);
        return true;
    }
};

TEST_F(TextFieldTest, ComboBoxWithoutDataSourceOpensAnEmptyList) {
    auto* holder = new QWidget(window.get());
    holder->setGeometry(0, 200, 375, 60);
    auto* field = new TGTextFieldComboBoxView(holder);
    field->setGeometry(20, 10, 300, 40);
    holder->show();
    EXPECT_TRUE(field->arrowButton()->isVisible());
    Person::clickOn(field->arrowButton());
    EXPECT_TRUE(field->isUnfolded());
    // The list hangs in the window, not in the holder, whose height of 60 would otherwise cut it
    // off.
    EXPECT_EQ(field->listTable()->parentWidget(), window.get());
    EXPECT_EQ(field->listTable()->numberOfRowsInSection(0), 0);
    Person::clickOn(field->arrowButton());
    EXPECT_FALSE(field->isUnfolded());
}

TEST_F(TextFieldTest, ComboBoxPutsTheChosenRowIntoTheField) {
    History history;
    auto* holder = new QWidget(window.get());
    holder->setGeometry(0, 200, 375, 60);
    auto* field = new TGTextFieldComboBoxView(holder);
    field->setGeometry(20, 10, 300, 40);
    field->cbdataSource = &history;
    field->cbdelegate = &history;
    field->canDeleted = true;
    field->defaultIndex = 1;
    holder->show();
    // Source, delegate and default index are set before this call, which fills titlesList and puts
    // row 1, bob, into the field.
    field->reloadData();
    EXPECT_EQ(field->text(), "bob");
    EXPECT_EQ(field->titlesList, history.rows);

    Person::clickOn(field->arrowButton());
    ASSERT_TRUE(field->isUnfolded());
    EXPECT_EQ(field->listTable()->y(), TGTextFieldComboBoxView::kListTop);
    EXPECT_EQ(field->listTable()->height(), 120) << "field height times rows";
    Person::clickOn(field->listTable()->cellForRowAtIndexPath({0, 2}), QPoint(60, 10));
    EXPECT_EQ(field->text(), "carol");
    EXPECT_EQ(history.chosen, QList<int>{2});
    EXPECT_FALSE(field->isUnfolded());

    // Choosing a row folded the list, so it has to be opened again to reach the delete button in
    // alice's row.
    Person::clickOn(field->arrowButton());
    auto* del = field->listTable()->cellForRowAtIndexPath({0, 0})->findChild<TGTextFieldComboBoxDelButton*>();
    ASSERT_NE(del, nullptr);
    Person::clickOn(del);
    EXPECT_EQ(field->titlesList, (QStringList{"bob", "carol"}));
}

} // namespace
