#pragma once

#include <QWidget>

class QLabel;
class ImageView;

// One row of a table. The standard views (image, text, detail text) are made
// on first use and laid out by layoutSubviews; a cell of its own design adds
// its outlets as child widgets and lays them out itself.
class TableViewCell : public QWidget {
    Q_OBJECT
public:
    enum class SelectionStyle { None, Default };
    enum class Accessory { None, DisclosureIndicator, Checkmark };

    explicit TableViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    QString reuseIdentifier() const { return reuseIdentifier_; }

    QLabel* textLabel();
    QLabel* detailTextLabel();
    ImageView* imageView();

    SelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(SelectionStyle style) { selectionStyle_ = style; }
    Accessory accessoryType() const { return accessory_; }
    void setAccessoryType(Accessory accessory);
    bool showsSeparator() const { return showsSeparator_; }
    void setShowsSeparator(bool shows);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);

    // Called when the table hands the cell out again for another row.
    virtual void prepareForReuse() {}

protected:
    virtual void layoutSubviews();
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString reuseIdentifier_;
    QLabel* textLabel_ = nullptr;
    QLabel* detailTextLabel_ = nullptr;
    ImageView* imageView_ = nullptr;
    SelectionStyle selectionStyle_ = SelectionStyle::Default;
    Accessory accessory_ = Accessory::None;
    bool showsSeparator_ = true;
    bool selected_ = false;
};
