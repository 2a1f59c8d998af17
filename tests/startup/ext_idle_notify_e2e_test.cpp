// The idle watcher's ext-idle-notify-v1 path for real, against a compositor of the test's own:
// no compositor Debian ships here offers the protocol (sway 1.7 and wlroots 0.15 have only
// org_kde_kwin_idle), so a small libwayland-server display in this process offers a seat and
// ext_idle_notifier_v1, and sends idled and resumed when the test says. The real glintforge
// --idle 0.1 asks it for a notification after 6 s on the seat, plays the show (on a private X
// server, Xvfb) when it is told idled, takes a resumed while nothing plays as no reason to
// start, asks again when the show has ended by its own rules (Esc), and ends with the show
// when the compositor goes away (a logout). Skips without Xvfb.
#include "run/RunFixture.h"
#include "support/XvfbHarness.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <vector>
#include <wayland-server.h>

#include "ext-idle-notify-v1-server-protocol.h"
// Xlib last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace runtest;
using namespace xvfb;

namespace {

// A display with the two globals the watcher binds; dispatched on the test's thread.
class IdleCompositor {
public:
    struct Notification {
        wl_resource* resource;
        uint32_t timeout;
        bool seatGiven;
    };

    IdleCompositor()
    {
        display_ = wl_display_create();
        const char* name = wl_display_add_socket_auto(display_);
        socket_ = name ? QString::fromLatin1(name) : QString();
        wl_global_create(display_, &wl_seat_interface, 1, this, bindSeat);
        wl_global_create(display_, &ext_idle_notifier_v1_interface, 1, this, bindNotifier);
    }
    ~IdleCompositor() { Close(); }

    QString Socket() const { return socket_; }
    // Handles what the clients sent, without waiting.
    void Dispatch()
    {
        if (!display_)
            return;
        wl_event_loop_dispatch(wl_display_get_event_loop(display_), 0);
        wl_display_flush_clients(display_);
    }
    void Idled() { send(ext_idle_notification_v1_send_idled); }
    void Resumed() { send(ext_idle_notification_v1_send_resumed); }
    // The compositor goes away, as at the end of a session.
    void Close()
    {
        if (!display_)
            return;
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
        display_ = nullptr;
        live.clear();
    }

    std::vector<Notification> live; // notifications the watcher holds
    int requested = 0;

private:
    void send(void (*event)(wl_resource*))
    {
        for (const Notification& n : live)
            event(n.resource);
        wl_display_flush_clients(display_);
    }

    static void destroyResource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

    static void bindSeat(wl_client* client, void*, uint32_t version, uint32_t id)
    {
        static const struct wl_seat_interface seat = {
            [](wl_client*, wl_resource*, uint32_t) {}, [](wl_client*, wl_resource*, uint32_t) {},
            [](wl_client*, wl_resource*, uint32_t) {}, destroyResource};
        wl_resource* resource = wl_resource_create(client, &wl_seat_interface, int(version), id);
        wl_resource_set_implementation(resource, &seat, nullptr, nullptr);
    }

    static void bindNotifier(wl_client* client, void* data, uint32_t version, uint32_t id)
    {
        static const struct ext_idle_notifier_v1_interface notifier = {destroyResource, getNotification};
        wl_resource* resource = wl_resource_create(client, &ext_idle_notifier_v1_interface, int(version), id);
        wl_resource_set_implementation(resource, &notifier, data, nullptr);
    }

    static void getNotification(wl_client* client, wl_resource* notifier, uint32_t id, uint32_t timeout, wl_resource* seat)
    {
        static const struct ext_idle_notification_v1_interface notification = {destroyResource};
        auto* self = static_cast<IdleCompositor*>(wl_resource_get_user_data(notifier));
        wl_resource* resource =
            wl_resource_create(client, &ext_idle_notification_v1_interface, wl_resource_get_version(notifier), id);
        wl_resource_set_implementation(resource, &notification, self, [](wl_resource* gone) {
            auto* owner = static_cast<IdleCompositor*>(wl_resource_get_user_data(gone));
            std::erase_if(owner->live, [gone](const Notification& n) { return n.resource == gone; });
        });
        self->live.push_back({resource, timeout, seat != nullptr});
        ++self->requested;
    }

    wl_display* display_ = nullptr;
    QString socket_;
};

class ExtIdleNotify : public ServerTest {
protected:
    void SetUp() override
    {
        App();
        ServerTest::SetUp();
        if (!Ready())
            return;
        FixtureShow fixture;
        fixture.Project["HoldTime"] = "60";
        fixture.Items.resize(1);
        fixture.Items[0].EffectsOn = false;
        fixture.Items[0].Size = QSize(200, 150);
        show = fixture.Write(dir);
        // The display's socket goes into the runtime folder the watcher is given.
        qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
        compositor = std::make_unique<IdleCompositor>();
        ASSERT_FALSE(compositor->Socket().isEmpty());
    }

    // Waits for condition while the compositor answers its client.
    bool Serving(const std::function<bool()>& condition, int timeoutMs)
    {
        return waitFor([&] {
            compositor->Dispatch();
            return condition();
        }, timeoutMs);
    }
    static bool Showing() { return rootPixel(XvfbServer::Shared().X(), kWidth / 2, kHeight / 2) == 0xFF0000; }

    QString show;
    std::unique_ptr<IdleCompositor> compositor;
};

TEST_F(ExtIdleNotify, IdledPlaysTheShowTheWatcherWatchesAgainAndEndsWithTheCompositor)
{
    Player watcher;
    watcher.Start(show, {"--idle", "0.1", "--trace"}, dir.path(), {"WAYLAND_DISPLAY=" + compositor->Socket()});
    ASSERT_TRUE(Serving([&] { return compositor->live.size() == 1; }, 15000)) << watcher.All().toStdString();
    EXPECT_TRUE(Serving([&] { return watcher.Find("idle watch: through ext-idle-notify-v1, the show after 6 s") >= 0; }, 5000))
        << watcher.All().toStdString();
    EXPECT_EQ(compositor->live[0].timeout, 6000u);
    EXPECT_TRUE(compositor->live[0].seatGiven);

    // Input while nothing plays starts nothing.
    compositor->Resumed();
    EXPECT_FALSE(Serving([&] { return watcher.Find("idle: the show starts") >= 0; }, 1000));

    compositor->Idled();
    ASSERT_TRUE(Serving([&] { return watcher.Find("idle: the show starts") >= 0; }, 10000)) << watcher.All().toStdString();
    EXPECT_TRUE(Serving(Showing, 15000));
    // While the show plays the watcher holds no notification: the show's own rules end it.
    EXPECT_TRUE(Serving([&] { return compositor->live.empty(); }, 5000));

    FakeInput::Key(XvfbServer::Shared().X(), XK_Escape);
    ASSERT_TRUE(Serving([&] { return watcher.Find("the show ended (status 0); watching again") >= 0; }, 10000))
        << watcher.All().toStdString();
    ASSERT_TRUE(Serving([&] { return compositor->live.size() == 1 && compositor->requested == 2; }, 5000));
    EXPECT_FALSE(Showing());
    compositor->Idled();
    ASSERT_TRUE(Serving([&] { return watcher.Count("idle: the show starts") == 2; }, 10000)) << watcher.All().toStdString();
    EXPECT_TRUE(Serving(Showing, 15000));

    // The session ends: the show and the watcher with it.
    compositor->Close();
    EXPECT_TRUE(watcher.Ended(15000)) << watcher.All().toStdString();
    EXPECT_GE(watcher.Find("the session ended: the Wayland compositor closed"), 0) << watcher.All().toStdString();
    EXPECT_TRUE(waitFor([] { return !Showing(); }, 5000));
}

} // namespace
