#pragma once
#include <windows.h>

// What the main window asks of the screens when it puts itself back where the user left it.
// The system answers by default; tests stand in for screens that come and go.
class MonitorQuery {
public:
    virtual ~MonitorQuery() = default;
    // The work area of the screen that holds the larger part of the rectangle; false when no
    // screen holds any of it (the screen it was on is gone).
    virtual bool WorkAreaHolding(const RECT& rect, RECT& workArea) = 0;
    // The work area of the screen nearest to the rectangle.
    virtual RECT NearestWorkArea(const RECT& rect) = 0;
    // How far the workspace coordinates of window placements lie from screen coordinates: the
    // primary screen's work area's top-left corner as seen from the screen's.
    virtual POINT WorkspaceOffset() = 0;
};

// The system's screens.
MonitorQuery& SystemMonitors();
