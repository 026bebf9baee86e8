#include "VCefWidgetMover.h"

#include <QCursor>
#include <QRect>

VCefWidgetMover::VCefWidgetMover(QWidget *widget, QObject *parent) : QObject(parent), m_widget(widget)
{
    m_timer.setInterval(60);
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &VCefWidgetMover::sltMoveTimerTimeout);
}

QPoint VCefWidgetMover::cursorPos() const
{
    return m_cursor ? m_cursor() : QCursor::pos();
}

void VCefWidgetMover::start()
{
    if (!m_widget)
        return;
    // Reading the cursor waits for the display. Asked for again within the same turn of the event
    // loop while the drag it began runs, a start is that same start: no tick has moved anything.
    if (m_startedThisTurn && m_timer.isActive())
        return;
    m_startCursor = cursorPos();
    m_startPos = m_widget->pos();
    m_timer.start();
    m_startedThisTurn = true;
    QTimer::singleShot(0, this, [this] { m_startedThisTurn = false; });
}

void VCefWidgetMover::stop()
{
    if (!m_timer.isActive())
        return;
    sltMoveTimerTimeout();
    m_timer.stop();
}

void VCefWidgetMover::sltMoveTimerTimeout()
{
    if (!m_widget) {
        m_timer.stop();
        return;
    }
    const QPoint cursor = cursorPos();
    m_widget->move(m_startPos + (cursor - m_startCursor));
    const QRect area(m_widget->mapToGlobal(QPoint(0, 0)),
                     m_widget->mapToGlobal(QPoint(m_widget->width(), m_widget->height())));
    if (!area.contains(cursor))
        m_timer.stop();
}
