// The automatic resizing: a box's request for room reaches the box only through a hooked
// window, takes the request's right and bottom edges as its size, and follows its text.
#include <QCoreApplication>
#include <QTest>
#include <QTextDocument>
#include <QtMath>

#include "EditorFixture.h"
#include "controls/texteditor/Resize.h"

namespace edtest {
namespace {

using vetext::RequestResizeEvent;
using vetext::ResizeRequest;

// A host window that records what reaches it.
class RecordingWindow : public QWidget {
public:
    QList<QEvent::Type> seen;

protected:
    bool event(QEvent* e) override {
        if (e->type() == RequestResizeEvent::eventType() || e->type() == QEvent::User) seen << e->type();
        return QWidget::event(e);
    }
};

class ResizeTest : public EditorTest {
protected:
    void request(QObject* to, qint32 left, qint32 top, qint32 right, qint32 bottom) {
        RequestResizeEvent e(ResizeRequest{left, top, right, bottom});
        QCoreApplication::sendEvent(to, &e);
    }
    qint32 handleOf(QWidget& w) { return qint32(w.winId()); }
};

TEST_F(ResizeTest, ARequestBeforeAnyContainerIsSetResizesNothing) {
    const QRect before = box().geometry();
    request(&ctrl(), 10, 20, 400, 300);
    EXPECT_EQ(box().geometry(), before);
}

TEST_F(ResizeTest, ARequestGivesTheBoxItsRightAndBottomEdgesAtItsPlace) {
    ctrl().setContainerHwnd(handleOf(host_));
    const QPoint at = box().pos();
    request(&ctrl(), 10, 20, 400, 300);
    EXPECT_EQ(box().size(), QSize(400, 300));
    EXPECT_EQ(box().pos(), at);
}

TEST_F(ResizeTest, TheContainerIsHookedOnceAndUnhookedByZero) {
    RecordingWindow window;
    window.show();
    const qint32 h = handleOf(window);
    ctrl().setContainerHwnd(h);
    ctrl().setContainerHwnd(h);
    EXPECT_EQ(ctrl().ContainerHwnd(), QVariant(h));
    request(&window, 0, 0, 200, 100);
    EXPECT_EQ(box().size(), QSize(200, 100));
    // The window itself still gets every event, the request included.
    QEvent user(QEvent::User);
    QCoreApplication::sendEvent(&window, &user);
    EXPECT_EQ(window.seen, (QList<QEvent::Type>{RequestResizeEvent::eventType(), QEvent::User}));

    ctrl().setContainerHwnd(0);
    ctrl().setContainerHwnd(0);
    EXPECT_EQ(ctrl().ContainerHwnd(), QVariant(qint32(0)));
    request(&window, 0, 0, 250, 150);
    EXPECT_EQ(box().size(), QSize(200, 100));
}

TEST_F(ResizeTest, AnotherContainerReplacesTheFirst) {
    RecordingWindow first, second;
    first.show();
    second.show();
    ctrl().setContainerHwnd(handleOf(first));
    ctrl().setContainerHwnd(handleOf(second));
    request(&first, 0, 0, 210, 110);
    EXPECT_NE(box().size(), QSize(210, 110));
    request(&second, 0, 0, 220, 120);
    EXPECT_EQ(box().size(), QSize(220, 120));
}

TEST_F(ResizeTest, TheBoxFollowsTheSizeOfItsText) {
    ctrl().setContainerHwnd(handleOf(host_));
    QStringList lines;
    for (int i = 0; i < 40; ++i) lines << QStringLiteral("line %1").arg(i);
    ctrl().setText(lines.join(QLatin1Char('\n')));
    QCoreApplication::processEvents();
    const int needed = qCeil(box().document()->size().height()) + 2 * box().frameWidth();
    EXPECT_EQ(box().height(), needed);
    EXPECT_GT(box().height(), ctrl().height());
    ctrl().setText(QStringLiteral("short"));
    QCoreApplication::processEvents();
    EXPECT_LT(box().height(), 60);
}

TEST_F(ResizeTest, EachControlResizesOnlyItsOwnBox) {
    txtCtrl second(&host_);
    second.show();
    QTextEdit* secondBox = second.findChild<QTextEdit*>(QStringLiteral("RTBox"));
    ctrl().setContainerHwnd(handleOf(host_));
    second.setContainerHwnd(handleOf(host_));
    const QSize firstBefore = box().size();
    request(&second, 0, 0, 321, 123);
    EXPECT_EQ(secondBox->size(), QSize(321, 123));
    EXPECT_EQ(box().size(), firstBefore);
}

}  // namespace
}  // namespace edtest
