/*
 * Tests VCefWidgetMover, which moves a widget by the change in a cursor position read from a
 * source set with setCursorSource. Each test builds its own mover on the fixture's widget and
 * moves the cursor by assigning the fixture's cursor field, which the source lambda reads. The
 * checks cover following the cursor, stopping once the cursor is outside, a final move on stop,
 * the widget being deleted, and repeated starts.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "TestSupport.h"
#include "VCefWidgetMover.h"

class VCefWidgetMoverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widget = new QWidget;
        // The widget is top-level at (50,50), 100 by 100, so the starting cursor (60,60) is inside
        // it.
        widget->setGeometry(50, 50, 100, 100);
        mover.setCursorSource([this] { return cursor; });
    }
    // QPointer turns null once a test deletes the widget itself, so this delete then does nothing.
    void TearDown() override { delete widget.data(); }

    QPointer<QWidget> widget;
    VCefWidgetMover mover{nullptr};
    QPoint cursor{60, 60};
};

TEST_F(VCefWidgetMoverTest, FollowsTheCursorWhileItStaysInside)
{
    VCefWidgetMover m(widget);
    m.setCursorSource([this] { return cursor; });
    m.start();
    ASSERT_TRUE(m.isRunning());
    cursor = QPoint(70, 65);
    // The mover works from cursor deltas: start reads (60,60), the cursor then moves by (10,5), so
    // on a later tick the widget goes from (50,50) to (60,55).
    ASSERT_TRUE(waitUntil([&] { return widget->pos() == QPoint(60, 55); }));
    EXPECT_TRUE(m.isRunning());
    m.stop();
}

TEST_F(VCefWidgetMoverTest, StopsOnceTheCursorIsOutsideTheWindow)
{
    VCefWidgetMover m(widget);
    cursor = QPoint(10, 10);
    m.setCursorSource([this] { return cursor; });
    m.start();
    // (10,10) lies outside the rectangle that starts at (50,50), so the first tick stops the mover
    // and the widget is not moved.
    ASSERT_TRUE(waitUntil([&] { return !m.isRunning(); }));
    EXPECT_EQ(widget->pos(), QPoint(50, 50));
}

TEST_F(VCefWidgetMoverTest, EdgesCountAsInside)
{
    VCefWidgetMover m(widget);
    m.setCursorSource([this] { return cursor; });
    m.start();
    m.stop();
    // The rectangle runs from the origin to (width, height), both included.
    const QPoint corner = widget->mapToGlobal(QPoint(widget->width(), widget->height()));
    cursor = corner;
    m.start();
    cursor = corner; // no movement: the window stays, the cursor sits on the far corner
    // Runs the tick slot at once rather than waiting for the timer, so the inside check has
    // happened before isRunning is read.
    QMetaObject::invokeMethod(&m, "sltMoveTimerTimeout");
    EXPECT_TRUE(m.isRunning());
    m.stop();
}

TEST_F(VCefWidgetMoverTest, StopMakesOneLastMove)
{
    VCefWidgetMover m(widget);
    m.setCursorSource([this] { return cursor; });
    m.start();
    cursor = QPoint(61, 62);
    // stop applies the pending delta synchronously: (61,62) minus (60,60) is (1,2), added to
    // (50,50) it gives (51,52).
    m.stop();
    EXPECT_FALSE(m.isRunning());
    EXPECT_EQ(widget->pos(), QPoint(51, 52));
}

TEST_F(VCefWidgetMoverTest, StopWhenNotRunningMovesNothing)
{
    VCefWidgetMover m(widget);
    m.setCursorSource([this] { return cursor; });
    cursor = QPoint(90, 90);
    m.stop();
    EXPECT_EQ(widget->pos(), QPoint(50, 50));
}

TEST_F(VCefWidgetMoverTest, StopsAtItsNextTickWhenTheWindowIsGone)
{
    VCefWidgetMover m(widget);
    m.setCursorSource([this] { return cursor; });
    m.start();
    // The mover only learns of the deletion on its next tick, hence the wait.
    delete widget.data();
    EXPECT_TRUE(waitUntil([&] { return !m.isRunning(); }));
    // start on a mover whose window is gone does nothing
    m.start();
    EXPECT_FALSE(m.isRunning());
}

TEST_F(VCefWidgetMoverTest, StartsAskedForAgainWithinOneTurnReadTheCursorOnce)
{
    VCefWidgetMover m(widget);
    int reads = 0;
    // The comma expression counts each read and still returns the cursor; a hundred starts within
    // one turn must produce a single read.
    m.setCursorSource([&] { return ++reads, cursor; });
    for (int i = 0; i < 100; ++i)
        m.start();
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(m.isRunning());
    m.stop();
}
