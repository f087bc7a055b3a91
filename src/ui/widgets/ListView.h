#pragma once
#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <vector>

namespace dvx {

// What a list row carries besides its own fields; the row owns it.
class ListItemData {
public:
    virtual ~ListItemData() = default;
};

struct ListItem {
    QString text;
    int icon = -1;  // icon resource number drawn at the row's left
    std::unique_ptr<ListItemData> ownedData;
    QColor background = Qt::white;
    bool useBackground = false;
    QColor textColour = Qt::black;
    bool useTextColour = false;
};

// How a list looks; the creator fills it, the defaults are the list's own.
struct ListViewParams {
    int rowHeight = 0;
    int iconLeftMargin = 2;
    int iconTextGap = 6;
    int topPadding = 1;
    int spareSpacing = 3;
    int lineGap = 4;
    int bottomPadding = 4;
    int controlId = -1;
    QColor gradientTop{255, 255, 255};
    QColor gradientBottom{198, 231, 255};
    QColor textColour{0, 0, 0};
    QColor separatorColour{192, 192, 194};
    QColor selectionColour;      // invalid: the palette's highlight
    QColor selectedTextColour;   // invalid: the palette's highlighted text
    QString faceName = QStringLiteral("Arial");
    int pointSize = 0;  // 0: the application font's size
    bool bold = false;
    bool italic = false;
    bool automaticRowHeight = false;
};

// The rows of a ListView.
class ListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    bool Remove(int index);
    // Replaces every row at once: one reset instead of a signal per row.
    void Reset(std::vector<ListItem> items);
    ListItem* At(int index);
    const ListItem* At(int index) const;
    void Changed(int index);
    // Orders the rows; equal rows keep their order.
    void Sort(const std::function<bool(const ListItem&, const ListItem&)>& less);
    // What a screen reader reads of a row that draws more than its text.
    void SetAccessibleText(std::function<QString(const ListItem&)> text) { accessibleText_ = std::move(text); }

private:
    std::vector<ListItem> items_;
    std::function<QString(const ListItem&)> accessibleText_;
};

class ListView;

// Paints a row as the list says: background (selection, own colour or the gradient), icon, text,
// and the separator line. Lists that draw more override DrawItem.
class ListItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ListItemDelegate(ListView& view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // Draws the row's content over the background the base has drawn.
    virtual void DrawItem(QPainter& painter, const QRect& row, bool selected, const ListItem& item) const;
    ListView& view_;
};

// An owner-drawn, single-column, single-selection list of two-line rows over a gradient.
class ListView : public QListView {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);
    ~ListView() override;

    // Applies the parameters: font, row height, object name from the control id.
    virtual bool Create(const ListViewParams& params);

    // Rows come in all at once through Model().Reset; one goes alone.
    bool DeleteItem(int index);
    int SelectedIndex() const;
    ListItemData* ItemData(int index) const;
    int Count() const { return model_.rowCount(); }

    const ListViewParams& Params() const { return params_; }
    const QFont& ListFont() const { return font_; }
    int RowHeight() const { return params_.rowHeight; }
    int IconSize() const;
    QColor SelectionColour() const;
    QColor SelectedTextColour() const;
    // The pre-rendered background of a row, as wide as the viewport.
    const QPixmap& Gradient() const { return gradient_; }
    ListModel& Model() { return model_; }

    // Draws with a delegate derived from ListItemDelegate.
    void SetDelegate(std::unique_ptr<ListItemDelegate> delegate);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void RebuildGradient(int width);

    ListViewParams params_;
    QFont font_;

private:
    ListModel model_;
    std::unique_ptr<ListItemDelegate> delegate_;
    QPixmap gradient_;
};

// True for a screen that draws icons at 32 pixels: at least 640 high and 480 wide, or the reverse.
bool IsHighResolution(QSize screen);
bool IsHighResolutionScreen();

// Cuts a text to a width with "..." as the list shows it.
QString FitText(const QFontMetrics& metrics, const QString& text, int width);

}  // namespace dvx
