#pragma once

// A clean window system on a manual clock for each test, a window class that records the
// messages it gets, and a pump that runs until nothing is left to do.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/gdi/screen.h"
#include "platform/win/system.h"
#include "platform/win/win.h"

namespace wintest {

struct Received {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message reaching a window of class "Rec" is logged; a handler set for a window and
// message answers it (else DefWindowProc does).
class Recorder {
public:
    using Handler = std::function<LRESULT(HWND, WPARAM, LPARAM)>;
    static Recorder& Get();
    void Reset();
    void On(HWND hwnd, UINT msg, Handler handler) { handlers_[{hwnd, msg}] = std::move(handler); }
    // The messages among `filter` in arrival order, as "name:MSG" strings.
    std::vector<std::string> Log(const std::vector<UINT>& filter) const;
    std::vector<Received> Of(HWND hwnd, UINT msg) const;
    void Name(HWND hwnd, const std::string& name) { names_[hwnd] = name; }
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    std::vector<Received> log_;
    std::map<std::pair<HWND, UINT>, Handler> handlers_;
    std::map<HWND, std::string> names_;
};

class WinTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A recording window; a child when `parent` is given.
    HWND Make(const std::string& name, HWND parent, int x, int y, int w, int h,
              DWORD style = WS_VISIBLE, int id = 0);
    // Runs messages (paint and due timers included) until none is left.
    int Pump();

    platform::ManualClock clock_;
    platform::ScopedClock scopedClock_{clock_};
    platform::ScopedScreen screen_{platform::DefaultScreen()};
};

}  // namespace wintest
