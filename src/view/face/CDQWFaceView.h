#pragma once

#include "platform/dispatch/Timer.h"

#include <QSemaphore>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class CDQWFaceViewDelegate;
class FaceHelper;
class FacePageControl;
class QAbstractButton;
class QPushButton;
class QScrollArea;
class RecentFaces;
class Session;
struct RecentFace;

// The face keyboard: recent, classic and big faces on horizontally paged
// grids with page dots, a delete key after the last face of each classic or
// recent page, and a send button. A normal face chosen is recorded as used in
// the agent's store (by its RecentFaces) and handed to the delegate for
// insertion; a big face is handed over to be sent at once.
class CDQWFaceView : public QWidget {
    Q_OBJECT
public:
    // The tag of every page view in the scroll view.
    static constexpr int kPageTag = 10000;
    static constexpr int kPageHeight = 160;
    // The classic pages arrive this long after the keyboard is made.
    static constexpr int kFirstPagesDelayMs = 1000;

    // Used faces are recorded in the session's store; with no session none are.
    CDQWFaceView(std::shared_ptr<Session> session, const FaceHelper& faces, QWidget* parent = nullptr);
    // Waits for its pictures' preparation on the pool when that has not ended yet, so that the preparation
    // never outlives the keyboard into the end of the process, whose caches it writes.
    ~CDQWFaceView() override;

    void setDelegate(CDQWFaceViewDelegate* delegate) { delegate_ = delegate; }

    QPushButton* oftenFaceButton = nullptr;
    QPushButton* allFaceButton = nullptr;
    QPushButton* bigFaceButton = nullptr;
    QPushButton* sendButton = nullptr;
    QScrollArea* faceScrollView = nullptr;
    FacePageControl* pageController = nullptr;

    // The page views now in the scroll view, left to right.
    QList<QWidget*> pages() const;
    // The face buttons of a page, in slot order (the delete key excluded), and its delete key.
    static QList<QAbstractButton*> faceButtons(const QWidget* page);
    static QAbstractButton* deleteKey(const QWidget* page);

    // Tabs.
    void tapOfenBtn();
    void tapSmallBtn();
    void tapBigBtn();
    void tapSendBtn();

    // The newest recent faces, newest first. Main thread.
    std::vector<RecentFace> getOftenFaceList() const;
    // Records the face (code, table position) as used now.
    void updateLastFace(const QString& code, qint64 index);

    // The page shown for a horizontal offset: the nearest one.
    static int pageForOffset(double offset, double pageWidth);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void getNormalFace();
    void getBigFace();
    void getOftenFace();
    void setupWithFaceOfSize(int page, const QStringList& faces, bool isBigFace,
                             const std::optional<QList<qint64>>& trueIndex);
    void setupPageController(int pages);
    void removeSubViewInScrollView();
    void setContentPages(int pages);
    void selectTab(QPushButton* tab);
    void selectedFace(int tag);
    void onDelFaceCode();
    void scrollViewDidScroll();
    void scrollToPage(int page);
    void layoutChildren();

    const FaceHelper& faces_;
    RecentFaces* recentFaces_ = nullptr;
    CDQWFaceViewDelegate* delegate_ = nullptr;
    QWidget* content_ = nullptr;
    QStringList bigFaces_;
    QStringList useFaces_;
    int pageCount_ = 0;
    Timer firstPages_;
    // Released once the pictures' preparation has ended.
    std::shared_ptr<QSemaphore> picturesReady_;
};
