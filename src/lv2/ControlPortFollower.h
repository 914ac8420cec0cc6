// Which of the host's control input ports moved since the plug-in last looked.
#pragma once

#include "PortLayout.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

/** The host owns its control ports' values; the plug-in takes a value when the port moves, not at every block.
    That way a restored state is not overwritten by ports still holding the values from before it (a session saved
    before the plug-in had them, a host that restores no port values): resynchronise() notes what the ports hold
    when the state is restored, and at the next block a port still holding that is taken as seen, while one the
    host has moved since is taken as a move. Audio thread, except where said. */
class ControlPortFollower
{
public:
    ControlPortFollower();

    void connect (uint32_t portIndex, const float* data) noexcept;

    /** Calls changed (portIndex, value) for every connected control input port whose value differs from the one
        last seen there, and for every port on the first call; values that are not finite are skipped. After
        resynchronise(), calls noted (portIndex, value) for every port instead, once, and records the values. */
    template <typename Changed, typename Noted>
    void follow (Changed&& changed, Noted&& noted)
    {
        const auto resynchronising = resynchronisePending.exchange (false, std::memory_order_acquire);

        for (uint32_t i = 0; i < PortLayout::numPorts; ++i)
        {
            if (ports[i] == nullptr || ! PortLayout::isStateControl (PortLayout::ports[i].role))
                continue;

            const auto value = *ports[i];
            if (! isUsable (value))
                continue;

            const auto atRestore = valueAtRestore[i].load (std::memory_order_relaxed);

            if (resynchronising && (std::isnan (atRestore) || atRestore == value))
            {
                note (i, value);
                noted (i, value);
            }
            else if (resynchronising || ! seen[i].load (std::memory_order_relaxed)
                     || value != lastSeen[i].load (std::memory_order_relaxed))
            {
                note (i, value);
                changed (i, value);
            }
        }
    }

    /** Calls moved (portIndex, value) for every port that the next follow() would pass on as changed. For a
        host that saves before the next block: the state it gets must hold what that block would take. Any
        thread; the values are the host's, as it last wrote them. */
    template <typename Moved>
    void forEachMoveNotYetTaken (Moved&& moved) const
    {
        const auto resynchronising = resynchronisePending.load (std::memory_order_acquire);

        for (uint32_t i = 0; i < PortLayout::numPorts; ++i)
        {
            if (ports[i] == nullptr || ! PortLayout::isStateControl (PortLayout::ports[i].role))
                continue;

            const auto value = *ports[i];
            const auto atRestore = valueAtRestore[i].load (std::memory_order_relaxed);
            const auto movedSinceRestore = ! std::isnan (atRestore) && atRestore != value;
            if (isUsable (value) && (resynchronising ? movedSinceRestore
                                                     : ! seen[i].load() || value != lastSeen[i].load()))
                moved (i, value);
        }
    }

    /** Notes what the ports hold now, for the next follow(). The thread of an LV2 host's state restore, which
        never runs at the same time as the audio thread's follow(). */
    void resynchronise() noexcept
    {
        for (uint32_t i = 0; i < PortLayout::numPorts; ++i)
        {
            const auto value = ports[i] != nullptr ? *ports[i] : std::numeric_limits<float>::quiet_NaN();
            // A port not connected yet (NaN) counts as unmoved: the restore holds.
            valueAtRestore[i].store (value, std::memory_order_relaxed);
        }
        resynchronisePending.store (true, std::memory_order_release);
    }

    /** The value the port held when follow() last looked, or nothing before the first look; any thread. */
    std::optional<float> getLastSeen (uint32_t portIndex) const noexcept
    {
        if (portIndex >= PortLayout::numPorts || ! seen[portIndex].load (std::memory_order_acquire))
            return std::nullopt;
        return lastSeen[portIndex].load (std::memory_order_relaxed);
    }

private:
    static bool isUsable (float value) noexcept { return std::isfinite (value); }

    void note (uint32_t portIndex, float value) noexcept
    {
        lastSeen[portIndex].store (value, std::memory_order_relaxed);
        seen[portIndex].store (true, std::memory_order_release);
    }

    std::array<const float*, PortLayout::numPorts> ports {};
    std::array<std::atomic<float>, PortLayout::numPorts> valueAtRestore {};
    // Written by the audio thread, read by an editor on the host's UI thread.
    std::array<std::atomic<float>, PortLayout::numPorts> lastSeen {};
    std::array<std::atomic<bool>, PortLayout::numPorts> seen {};
    std::atomic<bool> resynchronisePending { false };
};
