/*
 * Maps virtual key codes to X keysyms and, when built with xcb, takes hot keys by passive key
 * grabs on the root window. A grab request goes from key code to keysym to every keycode that
 * carries it, then to one server grab per keycode and lock state. Presses come back through Qt's
 * native event filter, are matched against the stored combinations and passed on by their original
 * key code and modifiers. When the keyboard map changes, the old grabs are released, the modifier
 * masks read anew and the grabs placed again, in that order.
 */
#include "platform/ui/x11/X11HotKeys.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#ifdef VELUN_HAVE_XCB
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <set>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#endif

namespace platform::x11 {

// The table is searched from front to back, and 0 can mean "not found" because no entry has keysym
// 0. Code 0 is a real key, 'a', so callers must test the result and not the code. For example 18
// gives '1', while 10 is not listed and gives 0.
unsigned keysymForVirtualKeyCode(std::uint32_t keyCode)
{
    // Keysyms of printable keys equal their Latin-1 code; the rest are the X function-key range.
    static constexpr std::array<std::pair<std::uint32_t, unsigned>, 52> table{{
        {0, 'a'},  {1, 's'},  {2, 'd'},  {3, 'f'},  {4, 'h'},  {5, 'g'},  {6, 'z'},  {7, 'x'},  {8, 'c'},
        {9, 'v'},  {11, 'b'}, {12, 'q'}, {13, 'w'}, {14, 'e'}, {15, 'r'}, {16, 'y'}, {17, 't'}, {18, '1'},
        {19, '2'}, {20, '3'}, {21, '4'}, {22, '6'}, {23, '5'}, {24, '='}, {25, '9'}, {26, '7'}, {27, '-'},
        {28, '8'}, {29, '0'}, {30, ']'}, {31, 'o'}, {32, 'u'}, {33, '['}, {34, 'i'}, {35, 'p'}, {37, 'l'},
        {38, 'j'}, {39, '\''}, {40, 'k'}, {41, ';'}, {42, '\\'}, {43, ','}, {44, '/'}, {45, 'n'},
        {46, 'm'}, {47, '.'}, {49, ' '},  {50, '`'}, {36, 0xff0d}, {48, 0xff09}, {51, 0xff08}, {53, 0xff1b},
    }};
    for (const auto& [code, keysym] : table) {
        if (code == keyCode)
            return keysym;
    }
    return 0;
}

#ifndef VELUN_HAVE_XCB

// Callers must expect a null backend: the xcb build returns one too when there is no usable
// connection.
std::unique_ptr<HotKeyBackend> makeHotKeyBackend() { return nullptr; }

#else

namespace {

constexpr xcb_keysym_t numLockKeysym = 0xff7f;
constexpr xcb_keysym_t scrollLockKeysym = 0xff14;
// The Meta keysyms count as Alt, so a map that puts only Meta on a Mod mask still yields a mask
// for the option modifier.
constexpr std::array<xcb_keysym_t, 4> altKeysyms{0xffe9, 0xffea, 0xffe7, 0xffe8}; // Alt_L/R, Meta_L/R
constexpr std::array<xcb_keysym_t, 2> superKeysyms{0xffeb, 0xffec};
// The X protocol's error code for a grab that another client already holds; placeGrabs turns it
// into eventHotKeyExistsErr.
constexpr std::uint8_t badAccess = 10;

// The connection is borrowed from Qt and is not closed here, while the key symbol table is owned
// and freed here. All state is plain members without locking, so calls and events are expected on
// one thread.
class X11HotKeys : public HotKeyBackend, public QAbstractNativeEventFilter {
public:
    X11HotKeys(xcb_connection_t* connection, xcb_window_t root)
        : connection_(connection)
        , root_(root)
        , keySymbols_(xcb_key_symbols_alloc(connection))
    {
        // The symbol table from the initializer list must exist before readModifierMapping, which
        // looks up keysyms in it. The filter goes in last, so no event meets a half-built object.
        xkbFirstEvent_ = queryXkbFirstEvent();
        readModifierMapping();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11HotKeys() override
    {
        // At process exit the application (and its connection) may be gone already.
        if (!QCoreApplication::instance())
            return;
        // The filter is removed first, so no event reaches the object while its grabs are being
        // released.
        QCoreApplication::instance()->removeNativeEventFilter(this);
        for (Combination& c : combinations_)
            releaseGrabs(c);
        // The ungrab requests are only queued until the connection is flushed.
        xcb_flush(connection_);
        xcb_key_symbols_free(keySymbols_);
    }

    // A combination is remembered only if all of its grabs succeeded; on failure placeGrabs has
    // already released whatever it placed, and the caller gets the status.
    OSStatus grab(std::uint32_t keyCode, std::uint32_t modifiers) override
    {
        Combination combination{keyCode, modifiers, {}};
        const OSStatus status = placeGrabs(combination);
        if (status == noErr)
            combinations_.push_back(std::move(combination));
        return status;
    }

    void ungrab(std::uint32_t keyCode, std::uint32_t modifiers) override
    {
        // Both values must be equal to those given to grab. The loop returns right after erase,
        // which makes the iterator invalid; a pair that is not found is ignored.
        for (auto it = combinations_.begin(); it != combinations_.end(); ++it) {
            if (it->keyCode == keyCode && it->modifiers == modifiers) {
                releaseGrabs(*it);
                xcb_flush(connection_);
                combinations_.erase(it);
                return;
            }
        }
    }

    // Returning true keeps the event from Qt. Only key events reported on the root window are ever
    // consumed; keyboard map events are handled and still passed on, since Qt needs them as well.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit marks events made by another client with SendEvent; without the mask such an
        // event would match none of the cases.
        const std::uint8_t type = event->response_type & 0x7f;
        switch (type) {
        case XCB_KEY_PRESS:
            return keyPressed(*reinterpret_cast<xcb_key_press_event_t*>(event));
        case XCB_KEY_RELEASE:
            return keyReleased(*reinterpret_cast<xcb_key_release_event_t*>(event));
        case XCB_MAPPING_NOTIFY: {
            auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
            // A change of the pointer buttons leaves keycodes and keysyms alone, so it needs no
            // new grabs.
            if (mapping->request != XCB_MAPPING_POINTER) {
                // The table must be refreshed before regrabAll, which reads both modifiers and
                // keycodes through it.
                xcb_refresh_keyboard_mapping(keySymbols_, mapping);
                regrabAll();
            }
            return false;
        }
        default:
            break;
        }
        // Where the keyboard extension is on, a new map arrives as its own event (new keyboard or
        // map notify, the first two of its kinds) in place of the core one.
        if (xkbFirstEvent_ && type == xkbFirstEvent_) {
            // All events of this extension share one event number; the second byte tells which
            // kind it is.
            const std::uint8_t xkbType = reinterpret_cast<const std::uint8_t*>(event)[1];
            if (xkbType == 0 || xkbType == 1) {
                // There is no core mapping event to hand to xcb_refresh_keyboard_mapping here, so
                // the table is rebuilt as a whole.
                xcb_key_symbols_free(keySymbols_);
                keySymbols_ = xcb_key_symbols_alloc(connection_);
                regrabAll();
            }
        }
        return false;
    }

private:
    // One grab as the server knows it. Keeping the exact keycode and mask lets it be released even
    // after the keyboard map has changed.
    struct Grab {
        xcb_keycode_t keycode;
        std::uint16_t modifiers;
    };
    // The key code and modifiers stay as the caller gave them, and only the grabs depend on the
    // keyboard map. That is why regrabAll can compute the grabs again from the same entry.
    struct Combination {
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        std::vector<Grab> grabs;
    };

    // Returns 0 when the extension is absent or the query fails. Extension events are numbered
    // above the core ones, so 0 cannot be a real first event.
    std::uint8_t queryXkbFirstEvent()
    {
        static const char name[] = "XKEYBOARD";
        // The length leaves out the closing zero of the string: 10 bytes less 1 is 9.
        auto cookie = xcb_query_extension(connection_, sizeof name - 1, name);
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection_, cookie, nullptr);
        std::uint8_t first = 0;
        if (reply && reply->present)
            first = reply->first_event;
        std::free(reply);
        return first;
    }

    void readModifierMapping()
    {
        // The defaults are set first, so they hold when the server gives no reply. Num Lock and
        // Scroll Lock start at 0, meaning that no modifier carries them.
        altMask_ = XCB_MOD_MASK_1;
        superMask_ = XCB_MOD_MASK_4;
        numLockMask_ = 0;
        scrollLockMask_ = 0;
        auto cookie = xcb_get_modifier_mapping(connection_);
        xcb_get_modifier_mapping_reply_t* reply = xcb_get_modifier_mapping_reply(connection_, cookie, nullptr);
        if (!reply)
            return;
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        // Found masks are gathered apart from the members, so a default is replaced, not added to,
        // and only when the map names such a key.
        std::uint16_t alt = 0;
        std::uint16_t super = 0;
        // Shift, Lock and Control are fixed; the five Mod masks are assigned by the keyboard map.
        for (int mod = 3; mod < 8; ++mod) {
            const auto mask = std::uint16_t(1u << mod);
            for (int i = 0; i < perModifier; ++i) {
                // The reply is a flat table with one row of perModifier keycodes for each
                // modifier. With 4 per row, Mod2 is row 4: its keycodes start at index 16 and its
                // mask is 1 << 4, or 16. A zero keycode is an unused slot.
                const xcb_keycode_t keycode = keycodes[mod * perModifier + i];
                if (!keycode)
                    continue;
                // Columns 0 and 1 are the keysyms without and with Shift; a modifier keysym may
                // sit in either.
                for (int column = 0; column < 2; ++column) {
                    const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(keySymbols_, keycode, column);
                    if (keysym == numLockKeysym)
                        numLockMask_ |= mask;
                    else if (keysym == scrollLockKeysym)
                        scrollLockMask_ |= mask;
                    else if (std::find(altKeysyms.begin(), altKeysyms.end(), keysym) != altKeysyms.end())
                        alt |= mask;
                    else if (std::find(superKeysyms.begin(), superKeysyms.end(), keysym) != superKeysyms.end())
                        super |= mask;
                }
            }
        }
        std::free(reply);
        if (alt)
            altMask_ = alt;
        if (super)
            superMask_ = super;
    }

    // Translates with the masks last read from the server, so the result for one combination can
    // change after a new keyboard map.
    std::uint16_t xModifiers(std::uint32_t modifiers) const
    {
        std::uint16_t mask = 0;
        if (modifiers & hotKeyModifier::control)
            mask |= XCB_MOD_MASK_CONTROL;
        if (modifiers & hotKeyModifier::shift)
            mask |= XCB_MOD_MASK_SHIFT;
        if (modifiers & hotKeyModifier::option)
            mask |= altMask_;
        if (modifiers & hotKeyModifier::command)
            mask |= superMask_;
        return mask;
    }

    // The modifiers that tell combinations apart. The Caps Lock bit is left out, so match does not
    // depend on it.
    std::uint16_t significantModifiers() const
    {
        return std::uint16_t(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | altMask_ | superMask_);
    }

    /// The states of the lock keys a press can come with: each of Caps, Num and Scroll Lock on or off.
    std::set<std::uint16_t> lockVariants() const
    {
        // The set drops equal masks. With Num Lock on Mod2 and no Scroll Lock modifier, the eight
        // rounds leave four masks: 0, 2, 16 and 18. With neither lock mapped, only 0 and 2 remain.
        std::set<std::uint16_t> variants;
        for (unsigned bits = 0; bits < 8; ++bits) {
            std::uint16_t mask = 0;
            if (bits & 1)
                mask |= XCB_MOD_MASK_LOCK;
            if (bits & 2)
                mask |= numLockMask_;
            if (bits & 4)
                mask |= scrollLockMask_;
            variants.insert(mask);
        }
        return variants;
    }

    // One keysym can sit on several keys, and each of them is returned. The result is empty when
    // the code has no keysym or the current map has no key for it.
    std::vector<xcb_keycode_t> keycodesFor(std::uint32_t keyCode) const
    {
        std::vector<xcb_keycode_t> out;
        const unsigned keysym = keysymForVirtualKeyCode(keyCode);
        if (!keysym)
            return out;
        if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(keySymbols_, keysym)) {
            // The list from the library ends with a zero keycode and must be freed by the caller.
            for (xcb_keycode_t* c = codes; *c; ++c)
                out.push_back(*c);
            std::free(codes);
        }
        return out;
    }

    // All or nothing: if one grab is refused, the whole set is released and the list of grabs is
    // left empty. It appends to that list, so the combination must come in without grabs.
    OSStatus placeGrabs(Combination& combination)
    {
        const std::vector<xcb_keycode_t> keycodes = keycodesFor(combination.keyCode);
        if (keycodes.empty())
            return eventHotKeyInvalidErr;
        const std::uint16_t mods = xModifiers(combination.modifiers);
        std::vector<xcb_void_cookie_t> cookies;
        for (xcb_keycode_t keycode : keycodes) {
            // A passive grab fires only on an exact modifier state, so each lock state needs its
            // own. Control and Shift give 5; with the lock masks 0, 2, 16 and 18 the grabs are 5,
            // 7, 21 and 23.
            for (std::uint16_t variant : lockVariants()) {
                const auto grabMods = std::uint16_t(mods | variant);
                // Events go to the root window even when one of our own windows has the keyboard.
                cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, grabMods, keycode,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
                combination.grabs.push_back({keycode, grabMods});
            }
        }
        OSStatus status = noErr;
        // The requests are all sent before the first check, which spares a wait for the server per
        // grab. The loop goes on after an error so that each cookie is checked and each error
        // freed; the first error decides the status.
        for (xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                if (status == noErr)
                    status = error->error_code == badAccess ? eventHotKeyExistsErr : eventHotKeyInvalidErr;
                std::free(error);
            }
        }
        if (status != noErr)
            releaseGrabs(combination);
        xcb_flush(connection_);
        return status;
    }

    void releaseGrabs(Combination& combination)
    {
        for (const Grab& g : combination.grabs)
            xcb_ungrab_key(connection_, g.keycode, root_, g.modifiers);
        combination.grabs.clear();
    }

    // The old grabs are released first, by their stored keycodes, which also empties the lists
    // that placeGrabs fills. A combination that cannot be grabbed under the new map stays in the
    // list without grabs and is tried again at the next change.
    void regrabAll()
    {
        for (Combination& c : combinations_)
            releaseGrabs(c);
        readModifierMapping();
        for (Combination& c : combinations_)
            placeGrabs(c);
        xcb_flush(connection_);
    }

    const Combination* match(xcb_keycode_t keycode, std::uint16_t state) const
    {
        // With the default masks, Control pressed while Num Lock (Mod2) is on has state 20;
        // masking with 77 leaves 4, which equals the mask of a Control combination. An additional
        // Shift would make it 5 and fail.
        const auto pressed = std::uint16_t(state & significantModifiers());
        for (const Combination& c : combinations_) {
            if (pressed != xModifiers(c.modifiers))
                continue;
            for (const Grab& g : c.grabs) {
                if (g.keycode == keycode)
                    return &c;
            }
        }
        return nullptr;
    }

    // Tracks the key, then matches it. A repeat of a matched key is consumed without a second
    // dispatch, so holding the key triggers the hot key once.
    bool keyPressed(const xcb_key_press_event_t& press)
    {
        if (press.event != root_)
            return false;
        // A held key repeats as presses without releases, or as a release and a press with one time
        // stamp: either is the same press going on.
        const bool repeat = down_.count(press.detail)
            || (lastRelease_.first == press.detail && lastRelease_.second == press.time);
        // Recorded before matching, so a key first pressed without a match also counts as held
        // until its release.
        down_.insert(press.detail);
        const Combination* combination = match(press.detail, press.state);
        if (!combination)
            return false;
        if (!repeat)
            dispatchHotKeyPress(combination->keyCode, combination->modifiers);
        return true;
    }

    bool keyReleased(const xcb_key_release_event_t& release)
    {
        if (release.event != root_)
            return false;
        down_.erase(release.detail);
        // Kept for the next press of this key: after a release at time 500, a press at 500 is a
        // repeat, while one at 620 is a new press and is dispatched.
        lastRelease_ = {release.detail, release.time};
        return true;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_key_symbols_t* keySymbols_;
    std::uint8_t xkbFirstEvent_ = 0;
    std::uint16_t altMask_ = XCB_MOD_MASK_1;
    std::uint16_t superMask_ = XCB_MOD_MASK_4;
    std::uint16_t numLockMask_ = 0;
    std::uint16_t scrollLockMask_ = 0;
    std::vector<Combination> combinations_;
    std::set<xcb_keycode_t> down_;
    std::pair<xcb_keycode_t, xcb_timestamp_t> lastRelease_{0, 0};
};

} // namespace

// Gives null when there is no application object, Qt does not run on X11, the connection has
// failed or no screen is found. Grabs go to the root window of the first screen only.
std::unique_ptr<HotKeyBackend> makeHotKeyBackend()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return nullptr;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return nullptr;
    return std::make_unique<X11HotKeys>(connection, screen->root);
}

#endif

} // namespace platform::x11
