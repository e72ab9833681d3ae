/*
 * Tests the browser host window class, which the web view creates by class name with a control
 * name as the window title. For the browser control name, it hands out an IWebBrowser2 through
 * AtlAxGetWebBrowser. On Navigate it draws the address as wrapped text with a button below it.
 * Tapping a green button, or pressing Return with focus, hands a web address to the desktop
 * through a shell open recorded by ScopedShellOpenRecorder. Other addresses get a grey button that
 * opens nothing. The tests find the address lines and buttons by scanning the host's picture for
 * ink bands and button colours.
 */
#include "controls/browser_host.h"

#include <string>
#include <vector>

#include "foundation/platform_utils_shell.h"
#include "viewer_fixture.h"

namespace controltest {
namespace {

constexpr wchar_t kStore[] = L"https://www.tqquillet.example/store";
// The button colour for a web address; kGreyButton marks one that will not be opened.
constexpr COLORREF kButton = RGB(75, 111, 48);
constexpr COLORREF kGreyButton = RGB(190, 190, 190);

class BrowserHostTest : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        ASSERT_TRUE(RegisterBrowserHostClasses());
    }
    void TearDown() override {
        // Releases the reference AtlAxGetWebBrowser handed out, unless a test already released it
        // and set the pointer to null.
        if (browser_) {
            browser_->Release();
        }
        ViewerTest::TearDown();
    }
    // As the web view creates it.
    HWND CreateHost(const wchar_t* control) {
        // The window title is the control name, and it decides whether the host offers a browser
        // at all.
        return CreateWindowEx(0, kBrowserHostClassName, control, WS_CHILD | WS_VISIBLE, 0, 0, 480,
                              700, parent_, nullptr, nullptr, nullptr);
    }
    // The middle of the first pixel run of `colour` in the host's picture; {-1, -1} for none.
    POINT Find(HWND host, COLORREF colour) {
        // Scans rows from the top, each left to right, so the first match is the top-left pixel of
        // the topmost run.
        const platform::DecodedImage image = Picture(host);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                if (IsColour(image.Pixel(x, y), colour)) {
                    // Four pixels right and down from that corner, so a tap lands inside the
                    // button rather than on its edge.
                    return POINT{x + 4, y + 4};
                }
            }
        }
        return POINT{-1, -1};
    }

    IWebBrowser2* browser_ = nullptr;
};

TEST_F(BrowserHostTest, ShowsTheAddressAndItsButtonHandsItToTheDesktopsBrowser) {
    HWND host = CreateHost(kBrowserControlName);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(AtlAxGetWebBrowser(host, &browser_), S_OK);
    ASSERT_NE(browser_, nullptr);
    // Before any Navigate the host draws nothing.
    EXPECT_EQ(InkCount(Picture(host)), 0) << "nothing before the first page";

    EXPECT_EQ(browser_->Navigate(kStore), S_OK);
    const POINT button = Find(host, kButton);
    ASSERT_NE(button.y, -1);
    // The address's lines, above the button (whose dark fill is ink too).
    std::vector<Band> lines = InkBands(Picture(host));
    // button.y - 4 is the button's top row, so any band reaching below it is the button itself;
    // what remains are the address lines.
    std::erase_if(lines, [&](const Band& band) { return band.bottom > button.y - 4; });
    ASSERT_FALSE(lines.empty()) << "the address above the button";

    ScopedShellOpenRecorder recorder;
    // A tap at the first address line's height must start nothing, so the recorder holds only the
    // button's launch.
    display_->Tap(button.x, lines[0].top);  // the address itself opens nothing
    display_->Tap(button.x, button.y);
    EXPECT_EQ(recorder.started(),
              (std::vector<std::vector<std::string>>{ShellOpenCommand(kStore)}));
    SetFocus(host);
    // Return on the focused host acts like the button and starts a second open.
    display_->Key(VK_RETURN);
    EXPECT_EQ(recorder.started().size(), 2u);
}

TEST_F(BrowserHostTest, ALongAddressWrapsWithinTheWindow) {
    HWND host = CreateHost(kBrowserControlName);
    ASSERT_EQ(AtlAxGetWebBrowser(host, &browser_), S_OK);
    std::wstring address = L"https://www.tqquillet.example/store?";
    // 36 characters of base plus ten 15-character pairs and two 16-character ones gives 218
    // characters.
    for (int i = 0; i < 12; ++i) {
        address += L"section" + std::to_wstring(i) + L"=value&";
    }
    browser_->Navigate(address.c_str());
    const platform::DecodedImage image = Picture(host);
    EXPECT_GE(InkBands(image).size(), 4u) << "three lines of address and the button";
    // No ink reaches past the right margin, so the text is wrapped rather than cut off at the
    // window's edge.
    EXPECT_LE(InkColumns(image).second, 480 - ScaleX(10));
    ScopedShellOpenRecorder recorder;
    const POINT button = Find(host, kButton);
    display_->Tap(button.x, button.y);
    EXPECT_EQ(recorder.started(),
              (std::vector<std::vector<std::string>>{ShellOpenCommand(address)}));
}

TEST_F(BrowserHostTest, OnlyWebAddressesGoToTheDesktop) {
    HWND host = CreateHost(kBrowserControlName);
    ASSERT_EQ(AtlAxGetWebBrowser(host, &browser_), S_OK);
    ScopedShellOpenRecorder recorder;
    // None of these is opened: a file URL, a bare path, a script URL, a web address containing a
    // space, and a mail address.
    for (const wchar_t* address : {L"file:///etc/passwd", L"/usr/bin/xterm", L"javascript:alert(1)",
                                   L"https://example.com/a b", L"mailto:someone@example.com"}) {
        // Each is still drawn, but with a grey button only, and tapping it must leave the recorder
        // empty.
        ASSERT_EQ(browser_->Navigate(address), S_OK);
        EXPECT_GT(InkCount(Picture(host)), 0) << "the address is shown all the same";
        EXPECT_EQ(Find(host, kButton).x, -1);
        const POINT grey = Find(host, kGreyButton);
        ASSERT_NE(grey.x, -1) << "a grey button";
        display_->Tap(grey.x, grey.y);
    }
    EXPECT_TRUE(recorder.started().empty());
}

TEST_F(BrowserHostTest, AHostOfAnotherControlOffersNoBrowser) {
    HWND other = CreateHost(L"Some.OtherControl");
    ASSERT_NE(other, nullptr);
    // Another control name yields E_FAIL, leaves the out-pointer null and draws nothing.
    EXPECT_EQ(AtlAxGetWebBrowser(other, &browser_), E_FAIL);
    EXPECT_EQ(browser_, nullptr);
    EXPECT_EQ(InkCount(Picture(other)), 0);
    EXPECT_EQ(AtlAxGetWebBrowser(parent_, &browser_), E_FAIL) << "no host at all";
    // A null out-pointer is refused with E_INVALIDARG even on a real browser host.
    EXPECT_EQ(AtlAxGetWebBrowser(CreateHost(kBrowserControlName), nullptr), E_INVALIDARG);
}

TEST_F(BrowserHostTest, ABrowserKeptPastItsHostNavigatesNowhere) {
    HWND host = CreateHost(kBrowserControlName);
    ASSERT_EQ(AtlAxGetWebBrowser(host, &browser_), S_OK);
    // A null address is refused while the host still exists.
    EXPECT_EQ(browser_->Navigate(nullptr), E_INVALIDARG);
    DestroyWindow(host);
    // Once the host is destroyed, the kept browser object still answers but every Navigate fails.
    EXPECT_EQ(browser_->Navigate(kStore), E_FAIL);
    // The test's reference was the last one; the pointer is nulled so TearDown does not release it
    // again.
    EXPECT_EQ(browser_->Release(), 0u);
    browser_ = nullptr;
}

TEST_F(BrowserHostTest, BothClassesComeAndGoTogether) {
    EXPECT_TRUE(RegisterBrowserHostClasses()) << "a second registration is harmless";
    // The licensed class name accepts the browser control name too, while both classes are
    // registered.
    HWND licensed = CreateWindowEx(0, kBrowserHostLicClassName, kBrowserControlName, WS_CHILD, 0, 0,
                                   10, 10, parent_, nullptr, nullptr, nullptr);
    EXPECT_NE(licensed, nullptr);
    DestroyWindow(licensed);
    EXPECT_TRUE(UnregisterBrowserHostClasses());
    // After unregistering, no host can be created, and a second unregister reports false.
    EXPECT_EQ(CreateHost(kBrowserControlName), nullptr);
    EXPECT_FALSE(UnregisterBrowserHostClasses());
}

}  // namespace
}  // namespace controltest
