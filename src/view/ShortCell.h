#pragma once

#include "platform/ui/TableView.h"

class QLabel;
class ImageView;

// What a quick-reply row asks of its list.
class shortCellDelegate {
public:
    virtual ~shortCellDelegate() = default;
    virtual void editCell(const IndexPath& indexPath) = 0;
    virtual void deleteCell(const IndexPath& indexPath) = 0;
    virtual void swipeCell(const IndexPath& indexPath) = 0;
};

// One row of the quick-reply panel: a group (grey, with its fold arrow) or a
// phrase (white, faces as pictures). A row with a delegate offers "编辑" and
// "删除" in its context menu too.
class ShortCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr int kHeight = 35;
    static constexpr int kFontSize = 14;

    explicit ShortCell(const QString& reuseIdentifier = QStringLiteral("ShortCell"),
                       QWidget* parent = nullptr);

    // A group row: its name, and the arrow of its open or closed state.
    void configWithGroup(const QString& name, bool open);
    // A phrase row: the message text, face codes shown as pictures.
    void setAttrStr(const QString& message);
    // The phrase as shown: message text with its face codes.
    QString getAttrStr() const { return message_; }
    bool isGroupRow() const { return group_; }
    // The content background (white, grey for a group, a highlight colour).
    void setContentColor(const QColor& color);
    QColor contentColor() const { return color_; }

    void tapEdit();
    void tapDelete();

    // Outlets.
    QLabel* labelText;
    ImageView* imgArrow;
    IndexPath indexPath;
    shortCellDelegate* cellDelegate = nullptr;

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString message_;
    QColor color_ = Qt::white;
    bool group_ = false;
};
