// Keeps the machine and display from sleeping while held. On Linux it asks the session's
// screen saver (D-Bus org.freedesktop.ScreenSaver Inhibit/UnInhibit); without a session bus or
// screen-saver service it only remembers the state.
#pragma once

#include "base/platform_slot.h"

#include <memory>

namespace qv {

class KeepAwake
{
public:
    virtual ~KeepAwake() = default;
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual bool enabled() const = 0;
};

class DBusKeepAwake : public KeepAwake
{
public:
    ~DBusKeepAwake() override;
    void enable() override;
    void disable() override;
    bool enabled() const override { return m_enabled; }

private:
    bool m_enabled = false;
    unsigned m_cookie = 0; // 0: the screen saver holds nothing for us
};

class FakeKeepAwake : public KeepAwake
{
public:
    void enable() override
    {
        m_enabled = true;
        ++enables;
    }
    void disable() override
    {
        m_enabled = false;
        ++disables;
    }
    bool enabled() const override { return m_enabled; }
    int enables = 0;
    int disables = 0;

private:
    bool m_enabled = false;
};

// The process instance: the session's screen saver unless a test installed another one.
template <> std::shared_ptr<KeepAwake> makeDefaultPlatform<KeepAwake>();

} // namespace qv
