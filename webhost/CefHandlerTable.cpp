/*
 * Keeps page handlers in a two-level map, by funcName and then by window, where a null window key
 * stands for any window. Lookups prefer the sending window's own entry and fall back to the null
 * one. Removing a window drops its entries under every name but keeps the names.
 */
#include "CefHandlerTable.h"

void CefHandlerTable::registerHandler(const QString &funcName, VCefWidgetAbstract *window,
                                      const CefHandler &handler)
{
    m_handlers[funcName][window] = handler;
}

void CefHandlerTable::removeWindow(VCefWidgetAbstract *window)
{
    for (auto &byWindow : m_handlers)
        byWindow.remove(window);
}

int CefHandlerTable::count(VCefWidgetAbstract *window) const
{
    int n = 0;
    for (const auto &byWindow : m_handlers)
        n += byWindow.contains(window) ? 1 : 0;
    return n;
}

bool CefHandlerTable::contains(const QString &funcName) const
{
    return m_handlers.contains(funcName);
}

CefHandler CefHandlerTable::find(const QString &funcName, VCefWidgetAbstract *window) const
{
    const auto byName = m_handlers.constFind(funcName);
    if (byName == m_handlers.constEnd())
        return {};
    const auto forWindow = byName->constFind(window);
    if (forWindow != byName->constEnd())
        return *forWindow;
    // QMap::value returns a default-constructed handler when no any-window entry exists, so
    // callers test the result for emptiness.
    return byName->value(nullptr);
}
